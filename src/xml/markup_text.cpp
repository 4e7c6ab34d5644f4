#include "xml/markup_text.h"

#include "xml/entity_table.h"

namespace {

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp <= 0xFFFF) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

int DigitValue(char16_t c, bool hex) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Code point of the reference between '&' and ';', or -1 when it is not one.
int64_t ReferenceValue(std::u16string_view ref) {
  if (ref.empty()) return -1;
  for (char16_t c : ref)
    if (c >= 0x80) return -1;
  if (ref[0] != u'#') return EntityTable::Find(ref);
  bool hex = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X');
  int64_t value = 0;
  for (size_t i = hex ? 2 : 1; i < ref.size(); ++i) {
    int d = DigitValue(ref[i], hex);
    if (d < 0) break;  // what follows the digits is ignored
    value = value * (hex ? 16 : 10) + d;
  }
  // Beyond the last code point there is nothing to write; such a reference stays as written.
  if (value == 0 || value > 0x10FFFF) return -1;
  return value;
}

}  // namespace

std::u16string DecodeText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    char16_t c = text[i];
    if (c != u'&') {
      out.push_back(c);
      ++i;
      continue;
    }
    // At most nine characters before the ';', which may be the tenth after '&'.
    size_t semicolon = i + 1;
    while (semicolon < n && semicolon <= i + 10 && text[semicolon] != u';') ++semicolon;
    int64_t value = -1;
    if (semicolon < n && semicolon <= i + 10 && text[semicolon] == u';')
      value = ReferenceValue(text.substr(i + 1, semicolon - i - 1));
    if (value < 0) {
      out.push_back(c);
      ++i;
      continue;
    }
    AppendCodePoint(out, static_cast<uint32_t>(value));
    i = semicolon + 1;
  }
  return out;
}

std::u16string EscapeMarkup(std::u16string_view text, bool attributeMode) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 10 + 7);
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"':
        if (attributeMode) out += u"&quot;"; else out.push_back(c);
        break;
      case u'\'':
        if (attributeMode) out += u"&apos;"; else out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}
