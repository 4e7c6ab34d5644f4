/*
 * Maps encoding names to code pages, converts document text between UTF-8, UTF-16, the internal
 * UTF-32 units and other code pages, and reads the encoding a document declares. Convert resolves
 * both names through CodePageFromName, picks a branch by the source and target pair, and stores
 * the unit count back into the converter. The UTF-8 readers share NextUtf8 and ContinuationCount,
 * so they follow one set of sequence rules. Every writer takes a null output as a request to count
 * only, so a caller can size a buffer and then call again.
 */
#include "xml/text_encoding.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"
#include "xml/charset_table.h"
#include "xml/xml_scanner.h"

namespace {

// Returns the number of units and writes them only when out is given; above 0xFFFF it writes a
// surrogate pair, e.g. U+1F600 gives 0xD83D 0xDE00.
inline size_t PutUtf16(char16_t* out, size_t at, uint32_t cp) {
  if (cp <= 0xFFFF) {
    if (out) out[at] = static_cast<char16_t>(cp);
    return 1;
  }
  if (out) {
    out[at] = static_cast<char16_t>(0xD800 | (((cp - 0x10000) >> 10) & 0x3FF));
    out[at + 1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
  return 2;
}

// The bytes are built in a local buffer, so a null out still yields the length; e.g. U+00E9 gives
// 0xC3 0xA9 and returns 2.
inline size_t PutUtf8(uint8_t* out, size_t at, uint32_t cp) {
  uint8_t b[4];
  size_t n;
  if (cp < 0x80) {
    b[0] = static_cast<uint8_t>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
    b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
    b[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
    b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
    b[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F));
    b[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
    b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    n = 4;
  }
  if (out)
    for (size_t i = 0; i < n; ++i) out[at + i] = b[i];
  return n;
}

// Number of continuation bytes announced by a lead byte, or -1 for a byte that starts none.
inline int ContinuationCount(uint8_t lead) {
  // Both callers pass only bytes of 0x80 and above, so the first clear bit among 0x20, 0x10 and
  // 0x08 decides: 0xC3 gives 1, 0xE2 gives 2, 0xF0 gives 3, 0xF8 gives -1.
  if (!(lead & 0x20)) return 1;
  if (!(lead & 0x10)) return 2;
  if (!(lead & 0x08)) return 3;
  return -1;
}

// Reads one UTF-8 sequence at in[i]; returns the code point, or -1 for an undecodable one,
// and advances i.
inline int64_t NextUtf8(const uint8_t* in, size_t count, size_t& i) {
  uint8_t c = in[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  int n = ContinuationCount(c);
  // A sequence whose last byte would lie at or past count is undecodable, and only its lead byte
  // is consumed.
  if (n < 0 || i + static_cast<size_t>(n) >= count) {
    ++i;
    return -1;
  }
  // The mask keeps the lead byte's payload bits: 0x1F for one continuation, 0x0F for two, 0x07 for
  // three. For 0xC3 0xA9 this gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    uint8_t b = in[i + k];
    // i moves past the lead byte only, so the byte without its top bit is read again as the start
    // of the next sequence.
    if (!(b & 0x80)) {
      ++i;
      return -1;
    }
    cp = cp << 6 | (b & 0x3F);
  }
  i += static_cast<size_t>(n) + 1;
  return cp > 0x10FFFF ? -1 : cp;
}

bool IsTokenDelimiter(char16_t c) {
  switch (c) {
    case u'!': case u'"': case u'\'': case u'/': case u';': case u'<': case u'=': case u'>':
    case u'?': case u'\\':
      return true;
    default:
      return false;
  }
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// The charset named in a meta element's content value ("text/html; charset=gb2312").
std::u16string CharsetOfContent(std::u16string_view value) {
  std::u16string_view previous[2];
  size_t i = 0;
  while (i < value.size()) {
    if (IsXmlWhiteSpace(value[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    if (IsTokenDelimiter(value[i])) {
      ++i;
    } else {
      while (i < value.size() && !IsXmlWhiteSpace(value[i]) && !IsTokenDelimiter(value[i])) ++i;
    }
    std::u16string_view token = value.substr(start, i - start);
    // previous holds the two tokens before this one; for "text/html; charset=gb2312" they are
    // "charset" and "=" when "gb2312" is reached. Whitespace is skipped, so "charset = gb2312"
    // gives the same.
    if (EqualsAsciiNoCase(previous[0], u"charset") && previous[1] == u"=")
      return std::u16string(token);
    previous[0] = previous[1];
    previous[1] = token;
  }
  return {};
}

}  // namespace

int32_t CodePageFromName(std::u16string_view name) {
  if (name.empty()) return kCodePageAnsi;
  // The prefix is compared before the length limit and exactly as written, so "UTF-32LE" maps to
  // the internal code while "utf-32" goes through the table.
  if (name.substr(0, 6) == u"UTF-32") return kCodePageUtf32Units;
  if (name.size() >= 100) return -1;
  std::u16string lower(name);
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z') c += 32;
  return CharsetTable::Find(lower);
}

bool IsValidUtf8(const uint8_t* bytes, size_t count) {
  // A zero byte ends the check as if the data ended there; bytes after it are not examined.
  for (size_t i = 0; i < count && bytes[i] != 0;) {
    uint8_t c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int n = ContinuationCount(c);
    if (n < 0) return false;
    for (int k = 1; k <= n; ++k)
      if (i + k >= count || !(bytes[i + k] & 0x80)) return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

size_t DecodeUtf8(const uint8_t* in, size_t count, char16_t* out) {
  size_t units = 0;
  for (size_t i = 0; i < count;) {
    // ASCII runs a block at a time. The bytes are read before their units are written, and
    // the units never run ahead of the bytes, so decoding in place (input in the upper half
    // of the output buffer) stays safe.
#if defined(__SSE2__)
    while (i + 16 <= count) {
      // The mask gathers the top bit of all 16 bytes; a nonzero mask means a non-ASCII byte, so
      // the block falls to the slower paths.
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      if (_mm_movemask_epi8(block) != 0) break;
      if (out) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + units), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + units + 8),
                         _mm_unpackhi_epi8(block, zero));
      }
      units += 16;
      i += 16;
    }
    // Stops when the blocks used up the input, since the code below reads in[i].
    if (i >= count) break;
#endif
    if (i + 8 <= count) {
      uint64_t block;
      std::memcpy(&block, in + i, 8);
      if ((block & 0x8080808080808080ull) == 0) {
        if (out) {
          char16_t wide[8];
          for (int k = 0; k < 8; ++k) wide[k] = static_cast<char16_t>((block >> (8 * k)) & 0xFF);
          std::memcpy(out + units, wide, sizeof wide);
        }
        units += 8;
        i += 8;
        continue;
      }
    }
    // ASCII runs are the common case in configuration files.
    if (in[i] < 0x80) {
      if (out) out[units] = in[i];
      ++units;
      ++i;
      continue;
    }
    int64_t cp = NextUtf8(in, count, i);
    units += PutUtf16(out, units, cp < 0 ? u'?' : static_cast<uint32_t>(cp));
  }
  return units;
}

int64_t Convert(EncodingConverter& conv, void* output, const char16_t* targetName) {
  if (targetName) conv.target = targetName;
  int32_t s = CodePageFromName(conv.source);
  int32_t t = CodePageFromName(conv.target);
  if (s < 0) s = kCodePageAnsi;
  if (t < 0) t = kCodePageAnsi;
  const size_t count = conv.count > 0 ? static_cast<size_t>(conv.count) : 0;
  const size_t capacity = conv.capacity > 0 ? static_cast<size_t>(conv.capacity) : 0;
  // A negative count or capacity is taken as 0, and a capacity of 0 counts just like a null
  // output.
  const bool counting = output == nullptr || capacity == 0;
  int64_t result = 0;

  if (s == kCodePageUtf32Units) {
    const auto* in = static_cast<const uint32_t*>(conv.data);
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      uint32_t cp = in[i];
      // Values past 0x10FFFF and surrogate values cannot be encoded and are written as '?'.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = u'?';
      if (t == kCodePageUtf8) {
        uint8_t tmp[4];
        size_t len = PutUtf8(tmp, 0, cp);
        // A character that does not fit whole ends the conversion, so no sequence is split at the
        // capacity.
        if (!counting && n + len > capacity) break;
        if (!counting)
          for (size_t k = 0; k < len; ++k) static_cast<uint8_t*>(output)[n + k] = tmp[k];
        n += len;
      } else if (t == kCodePageUtf16) {
        size_t len = cp > 0xFFFF ? 2 : 1;
        if (!counting && n + len > capacity) break;
        PutUtf16(counting ? nullptr : static_cast<char16_t*>(output), n, cp);
        n += len;
      } else {
        break;
      }
    }
    result = static_cast<int64_t>(n);
  } else if (s == kCodePageUtf16 && t == kCodePageUtf32Units) {
    const auto* in = static_cast<const char16_t*>(conv.data);
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
      uint32_t cp = in[i];
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        if (i + 1 < count && in[i + 1] != 0) {
          // A surrogate followed by a nonzero unit is combined with it: 0xD83D 0xDE00 gives ((0x3D
          // << 10) | 0x200) + 0x10000 = 0x1F600. One at the end or before a zero unit becomes '?'.
          cp = ((cp & 0x3FF) << 10 | (in[i + 1] & 0x3FF)) + 0x10000;
          ++i;
        } else {
          cp = u'?';
        }
      }
      if (!counting && n >= capacity) break;
      if (!counting) static_cast<uint32_t*>(output)[n] = cp;
      ++n;
    }
    result = static_cast<int64_t>(n);
  } else if (s == kCodePageUtf16) {
    result = 0;  // the write direction: not needed by anything that reads documents
  } else if (t == kCodePageUtf16) {
    if (s == kCodePageUtf8) {
      const auto* in = static_cast<const uint8_t*>(conv.data);
      if (counting) {
        result = static_cast<int64_t>(DecodeUtf8(in, count, nullptr));
      } else {
        // Decode into a bounded output: count first, so nothing is written past capacity.
        size_t need = DecodeUtf8(in, count, nullptr);
        if (need <= capacity) {
          result = static_cast<int64_t>(DecodeUtf8(in, count, static_cast<char16_t*>(output)));
        } else {
          // The whole text is decoded into a temporary string and only its first capacity units
          // are copied, so the result equals capacity.
          std::u16string whole(need, u'\0');
          DecodeUtf8(in, count, whole.data());
          whole.copy(static_cast<char16_t*>(output), capacity);
          result = static_cast<int64_t>(capacity);
        }
      }
    } else {
      int64_t n = platform::MultiByteToWide(
          static_cast<uint32_t>(s),
          std::string_view(static_cast<const char*>(conv.data), count),
          counting ? nullptr : static_cast<char16_t*>(output), counting ? 0 : capacity);
      result = n < 0 ? 0 : n;
    }
  } else if (t == kCodePageUtf32Units) {
    if (s == kCodePageUtf8) {
      const auto* in = static_cast<const uint8_t*>(conv.data);
      size_t n = 0;
      for (size_t i = 0; i < count;) {
        int64_t cp = NextUtf8(in, count, i);
        if (!counting && n >= capacity) break;
        if (!counting) static_cast<uint32_t*>(output)[n] = cp < 0 ? u'?' : static_cast<uint32_t>(cp);
        ++n;
      }
      result = static_cast<int64_t>(n);
    }
  }
  // A later Convert on the same converter therefore takes this result as its capacity.
  conv.capacity = result;
  return result;
}

std::u16string DetectDeclaredEncoding(const char16_t* text) {
  if (!text) return {};
  ScanCursor cursor;
  cursor.text = text;
  cursor.flags = ScanCursor::kIgnoreCase;
  ScannedNode node;
  bool seenStartTag = false;
  // FindAttributeToken moves the cursor it is given, so each attribute search starts from a fresh
  // cursor at the given offset.
  auto attributeCursor = [&](int32_t at) {
    ScanCursor c;
    c.text = text;
    c.flags = ScanCursor::kIgnoreCase;
    c.next = at;
    return c;
  };
  for (;;) {
    NodeKind kind = NextNode(cursor, node);
    switch (kind) {
      case kNodeProcessingInstruction: {
        // Only an instruction at offset 0 counts as the declaration; offset 2 skips "<?" so the
        // name read is the target. Without an encoding attribute the search ends empty, and no
        // meta element is looked at.
        if (node.start != 0) break;
        ScanCursor c = attributeCursor(2);
        if (!ScanTagName(c) || !NameMatches(c, u"xml")) break;
        c.next = 2;
        if (!FindAttributeToken(c, u"encoding")) return {};
        return std::u16string(c.token());
      }
      case kNodeEndTag:
        if (NameMatches(cursor, u"head")) return {};
        break;
      case kNodeStartTag: {
        // The first start tag decides: unless it is html, e.g. a document starting with "<root>",
        // the result is empty.
        if (!seenStartTag) {
          seenStartTag = true;
          if (!NameMatches(cursor, u"html")) return {};
          break;
        }
        if (!NameMatches(cursor, u"meta")) break;
        ScanCursor c = attributeCursor(node.start + 1);
        // Other meta elements are passed over; the content search restarts from the tag start
        // because the first search moved the cursor.
        if (!FindAttributeToken(c, u"http-equiv") || !NameMatches(c, u"Content-Type")) break;
        c = attributeCursor(node.start + 1);
        if (!FindAttributeToken(c, u"content")) return {};
        return CharsetOfContent(c.token());
      }
      case kNodeError:
      case kNodeEndOfText:
        return {};
      default:
        break;
    }
  }
}
