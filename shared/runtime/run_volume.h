// The volume of `ombrix run`: what the program sees at "/".
#pragma once

// Mounts at "/" the host folder dir (confined to it), or, when flash_image is
// given, the FAT volume of that board flash image (read-write). Also sets
// sys.path as the board does ("", "/", "/lib"). Prints the reason to stderr
// and returns false on failure.
bool ombrix_run_mount_volume(const char *dir, const char *flash_image);
// At the end of the program: closes every file it left open (the collector's
// final sweep runs all finalisers; the heap is dead afterwards) and unmounts
// the volume, writing back what the image's volume holds.
void ombrix_run_unmount_volume(void);

// The FAT volume of a flash image (board flash file: the disk partition at its
// flash offset), or null after printing why it cannot be used; and its unmount.
void *ombrix_run_open_flash_image(const char *path);
void ombrix_run_close_flash_image(void);
