// File versions: reading a file's version resource and comparing version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The file version of an executable's version resource as "major.minor.build.revision";
// false (text untouched) when the file has none or cannot be read.
bool GetFileVersion(std::u16string_view path, std::u16string& version);

// -1 when a is lower, 1 when higher, 0 when equal. Versions compare component by component
// as numbers ("10.0" is above "9.0"); a version with fewer components counts the missing ones
// as 0, so "1.2" equals "1.2.0.0" and is below "1.2.0.1". Each component is read like a C
// integer (leading digits, none gives 0) and compared as an unsigned 32-bit number.
int32_t CompareVersions(std::u16string_view a, std::u16string_view b);
