#include "support/version.h"

#include "platform/version_info.h"
#include "support/format.h"
#include "support/text_util.h"

bool GetFileVersion(std::u16string_view path, std::u16string& version) {
  platform::FixedFileVersion info;
  if (!platform::ReadFileVersionResource(path, info)) return false;
  version = Format(u"%d.%d.%d.%d", static_cast<int32_t>(info.fileVersionMS >> 16),
                   static_cast<int32_t>(info.fileVersionMS & 0xFFFF),
                   static_cast<int32_t>(info.fileVersionLS >> 16),
                   static_cast<int32_t>(info.fileVersionLS & 0xFFFF));
  return true;
}

namespace {

// Components are compared as unsigned numbers, so a negative one ranks above every other.
uint32_t ComponentValue(std::u16string_view text) {
  return static_cast<uint32_t>(ParseLeadingInt32(text));
}

}  // namespace

int32_t CompareVersions(std::u16string_view a, std::u16string_view b) {
  size_t pa = 0, pb = 0;
  // A text that has run out of components reads as npos and contributes zeros from then on.
  while (pa != std::u16string_view::npos || pb != std::u16string_view::npos) {
    const size_t da = pa == std::u16string_view::npos ? pa : a.find(u'.', pa);
    const size_t db = pb == std::u16string_view::npos ? pb : b.find(u'.', pb);
    const uint32_t va = pa == std::u16string_view::npos ? 0 : ComponentValue(a.substr(pa, da - pa));
    const uint32_t vb = pb == std::u16string_view::npos ? 0 : ComponentValue(b.substr(pb, db - pb));
    if (va < vb) return -1;
    if (va > vb) return 1;
    pa = da == std::u16string_view::npos ? da : da + 1;
    pb = db == std::u16string_view::npos ? db : db + 1;
  }
  return 0;
}
