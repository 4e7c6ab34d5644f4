#include "support/version.h"

#include "platform/version_info.h"
#include "support/format.h"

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

// A component read the way the C library's text-to-long conversion reads it on the system the
// versions come from (32-bit long): blanks, a sign, digits; out of range saturates.
uint32_t ComponentValue(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 2147483648LL) value = 2147483648LL;
  }
  if (negative) {
    value = -value;
  } else if (value > 2147483647LL) {
    value = 2147483647LL;
  }
  return static_cast<uint32_t>(static_cast<int32_t>(value));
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
