// Version resources of executable files.
//
// Reads the fixed file information of a Windows executable's version resource (the four
// 16-bit parts of the file and product versions) from the file itself, by our own reading of
// the PE format, so it gives the same answer for a Windows binary on any system. Files that are
// not PE images, images without a version resource, and damaged or truncated images have no
// version: the call fails. Nothing outside the file's bytes is ever read, whatever offsets the
// file claims. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct FixedFileVersion {
  uint32_t fileVersionMS = 0;     // major << 16 | minor
  uint32_t fileVersionLS = 0;     // build << 16 | revision
  uint32_t productVersionMS = 0;
  uint32_t productVersionLS = 0;
};

// False when the file cannot be read or has no version resource; version is untouched then.
bool ReadFileVersionResource(std::u16string_view path, FixedFileVersion& version);
// The same over an image held in memory.
bool ParseFileVersionResource(const void* image, size_t size, FixedFileVersion& version);

}  // namespace platform
