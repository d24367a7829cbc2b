// Compressed messages. KS_ERROR_TEXT("text") names the compressed form of a
// message that the build-time compressor found in the sources; decompress()
// expands it into a caller buffer of decompress_length() bytes.
#pragma once

#include <stdint.h>
#include <stddef.h>

#ifndef KS_ERROR_TEXT
// Until the compressor tables are generated, a message is stored as a marker
// byte 0xFF followed by its NUL-terminated text; the decoder accepts both forms.
#define KS_ERROR_TEXT(x) ((ks_rom_error_text_t)(const void *)("\xff" x))
#endif

uint16_t decompress_length(ks_rom_error_text_t compressed);
char *decompress(ks_rom_error_text_t compressed, char *decompressed);
void serial_write_compressed(ks_rom_error_text_t compressed);
