// Reading a document file as UTF-16 text: byte-order marks, the declared or detected
// encoding, zero removal and conversion.
//
// The file is open only during the call. Every step leaves an entry in the diagnostics
// ("bom", "read", "nulls_removed", "endian_swap", "utf8_detection", "converted_to",
// "file_error"). Bytes that are not valid in the chosen encoding are converted as the
// platform converts them; they never fail the read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// modeFlags receives the byte-order-mark bits (0x1 UTF-16LE, 0x4 UTF-8, 0x80 UTF-16BE). The
// text never holds U+0000. False when the file cannot be opened or read; the text is empty
// then and diagText holds "file_error".
bool ReadDocumentFile(std::u16string_view path, uint32_t& modeFlags, std::u16string& diagText,
                      std::u16string& text);
