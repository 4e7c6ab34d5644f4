// Text at the system boundary.
//
// The portable code keeps all text as UTF-16 (std::u16string), counted in code units as the
// system counts them. The operating system speaks UTF-8 here, so every conversion between the
// two happens through these two functions and nowhere else. Both are total: an ill-formed
// sequence (a lone surrogate, a bad UTF-8 byte) becomes U+FFFD instead of failing, so a path
// or message is never lost on the way.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Letter case folded the way the system compares file names and keywords: ASCII, Latin-1,
// Latin Extended-A, Greek, basic Cyrillic and full-width Latin have their simple one-to-one
// lower-case mapping; everything else compares as written.
char16_t FoldCase(char16_t c);

}  // namespace platform
