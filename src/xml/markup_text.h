// Character references in document text: decoding them when a value is read, and escaping
// markup characters when a value is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Copies the text with references ("&amp;", "&#65;", "&#x41;", "&eacute;") replaced. A
// reference that is unknown, malformed, longer than nine characters before its ';', or that
// names code point 0 stays as written.
std::u16string DecodeText(std::u16string_view text);

// '&', '<' and '>' become references; in attribute mode the double quote and the apostrophe
// too.
std::u16string EscapeMarkup(std::u16string_view text, bool attributeMode);
