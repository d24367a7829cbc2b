// The volume of `ombrix run`: what the program sees at "/".
#pragma once

// Mounts at "/" the host folder dir (confined to it), or, when flash_image is
// given, the FAT volume of that board flash image (read-write). Also sets
// sys.path as the board does ("", "/", "/lib"). Prints the reason to stderr
// and returns false on failure.
bool ombrix_run_mount_volume(const char *dir, const char *flash_image);
// Unmounts it again (flushing the image).
void ombrix_run_unmount_volume(void);

// The FAT volume of a flash image (board flash file: the disk partition at its
// flash offset), or null after printing why it cannot be used.
void *ombrix_run_open_flash_image(const char *path);
