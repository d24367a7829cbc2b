// Compressed messages. KS_ERROR_TEXT("text") names the compressed form of a
// message that the build-time compressor (tools/maketranslationdata.py) found
// in the sources: a constant pointer to its record, chosen at compile time.
// decompress() expands a record into a caller buffer of decompress_length()
// bytes, using only that buffer.
#pragma once

#include <stdint.h>
#include <stddef.h>

#include "supervisor/shared/translate/error_text.h"

#define KS_ERROR_TEXT(x) (ks_translation::lookup(x))

uint16_t decompress_length(ks_rom_error_text_t compressed);
char *decompress(ks_rom_error_text_t compressed, char *decompressed);
void serial_write_compressed(ks_rom_error_text_t compressed);
