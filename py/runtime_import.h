// Import: the hook through which the built-in __import__ asks the file-system
// importer (py/runtime_import_files.cpp) for a module that is not built in.
#pragma once

#include "py/obj.h"

// Finds, loads and registers the module `full_name` (last component
// `level_name`) from the file system, below `parent` (a package module) or at
// top level when parent is null. Returns the module, or null when not found.
ks_obj_t ks_import_file_module(qstr full_name, qstr level_name, ks_obj_t parent);
