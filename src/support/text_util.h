// Small text helpers shared by every folder: names compared the way the system compares file
// names and keywords (ignoring letter case), and paths joined and split.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Letter case is folded for ASCII and for the rest of the Basic Multilingual Plane that has a
// simple one-to-one lower-case mapping, which is how the system compares file names.
char16_t FoldCase(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// <0, 0, >0 like wcsicmp.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Position of needle in haystack ignoring case, or npos.
size_t FindNoCase(std::u16string_view haystack, std::u16string_view needle, size_t from = 0);

std::u16string ToLowerCase(std::u16string_view text);
std::u16string ToUpperAscii(std::u16string_view text);

// The leading integer of a text, read the way the C library's text-to-int conversion reads it
// on the system the texts come from (32-bit int and long): white space, an optional sign, then
// digits up to the first other character. No digits gives 0; a value beyond 32 bits saturates.
int32_t ParseLeadingInt32(std::u16string_view text);

// Strips spaces, tabs, CR and LF from both ends.
std::u16string_view TrimWhiteSpace(std::u16string_view text);

// folder + the native separator + name. Names may carry '\' or '/' inside; they are left as
// written and turned into the native form by the platform layer.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);
// Position of the last '\' or '/', or npos.
size_t FindLastPathSeparator(std::u16string_view path);
// The part after the last separator (the whole path when there is none).
std::u16string_view FileNamePart(std::u16string_view path);

// ASCII text as UTF-16, for building literals from narrow constants.
std::u16string Widen(std::string_view ascii);
