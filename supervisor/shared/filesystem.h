// The OMBRIXDSK volume as the supervisor sees it: mounting it (and formatting it on
// first boot), the root mount record, the deferred flush driven by the supervisor
// tick, and the write-protection setters for the flash volume. The per-volume write
// rules themselves are in filesystem_rules.h.
#pragma once

#include <stdbool.h>

#include "extmod/vfs.h"
#include "supervisor/shared/filesystem_rules.h"

// Mounts the flash volume, formatting and populating it when it holds no file
// system and create_allowed, or always when force_create. False: no volume.
bool filesystem_init(bool create_allowed, bool force_create);
bool filesystem_present(void);
// At the start of every pass: the flash volume mounted at "/" again if a program
// unmounted it.
void filesystem_restore_ombrixdsk_mount(void);
FATFS *filesystem_native_fatfs(fs_user_mount_t *vfs);
// Writes the cached flash page back and frees the cache; restarts the countdown.
void filesystem_flush(void);
// Every supervisor tick (timer context): counts down to the next deferred flush.
void filesystem_tick(void);
// From the background tick (main thread): performs a requested flush.
void filesystem_background(void);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
