// The program's own resources: pictures and layouts built into the executable.
//
// A resource is found by its number and its type name ("JPG", "ICON", ...), as the resource
// script names them. The bytes live as long as the process and are never written. Lookup is
// safe from any thread and needs no display. A missing resource gives an empty span.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

std::span<const uint8_t> FindResource(uint32_t id, std::u16string_view type);

}  // namespace platform
