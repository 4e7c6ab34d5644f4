#include "config/safe_relative_path.h"

namespace {

// A U+0000 ends the text wherever it is handed over as a C string, so "..\0x" arrives there as
// "..": the character counts as the end of a component.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/' || c == u'\0'; }

}  // namespace

bool IsSafeRelativePath(std::u16string_view text) {
  if (text.empty()) return true;
  if (IsSeparator(text[0])) return false;
  if (text.size() >= 2 && text[1] == u':') return false;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = begin;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (text.substr(begin, end - begin) == u"..") return false;
    begin = end + 1;
  }
  return true;
}
