// POSIX backend: this file may hold only POSIX code.
// There is no resource section in an ELF executable; the build compiles the resources into
// a table instead.
#include "platform/posix/ui_resource_table.h"
#include "platform/resources.h"

namespace platform {

std::span<const uint8_t> FindResource(uint32_t id, std::u16string_view type) {
  for (const EmbeddedResource* r = kEmbeddedResources; r->type; ++r) {
    if (r->id == id && std::u16string_view(r->type).size() == type.size()) {
      bool same = true;
      for (size_t i = 0; i < type.size(); ++i) {
        char16_t a = r->type[i], b = type[i];
        if (a >= u'a' && a <= u'z') a -= 32;
        if (b >= u'a' && b <= u'z') b -= 32;
        same = same && a == b;
      }
      if (same) return {r->data, r->size};
    }
  }
  return {};
}

}  // namespace platform
