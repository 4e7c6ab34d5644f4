// POSIX backend: this file may hold only POSIX code.
// The resources the build embeds in the executable (see res/resources.list).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct EmbeddedResource {
  uint32_t id;
  const char16_t* type;
  const uint8_t* data;
  size_t size;
};

// Ends with an entry whose type is null.
extern const EmbeddedResource kEmbeddedResources[];

}  // namespace platform
