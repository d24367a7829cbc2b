// File operations of the workflows (the web workflow's move, make-directory and
// recursive delete), on native FAT volumes under the volume's exclusive lock.
// Results are FAT library result codes.
#pragma once

#include <stdint.h>

int supervisor_workflow_move(const char *old_path, const char *new_path);
int supervisor_workflow_mkdir(uint32_t fattime, const char *path);
int supervisor_workflow_mkdir_parents(uint32_t fattime, char *path);
int supervisor_workflow_delete_recursive(const char *path);
