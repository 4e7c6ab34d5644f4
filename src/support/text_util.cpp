/*
 * Provides case-insensitive comparison and search built on the platform's per-character FoldCase,
 * along with number parsing, trimming, and joining and splitting of paths, all over UTF-16 text.
 */
#include "support/text_util.h"

#include <cstdint>

#include "platform/fs.h"
#include "platform/text.h"

char16_t FoldCase(char16_t c) { return platform::FoldCase(c); }

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = FoldCase(a[i]);
    const char16_t y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first, so ab comes before ABC.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Testing the sizes first skips the loop for texts of different lengths.
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

size_t FindNoCase(std::u16string_view haystack, std::u16string_view needle, size_t from) {
  if (needle.size() > haystack.size()) return std::u16string_view::npos;
  // A from beyond the last possible start returns npos, and an empty needle matches at from.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::u16string_view::npos;
}

std::u16string ToLowerCase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldCase(c);
  return out;
}

std::u16string ToUpperAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Only a to z change; every other character stays as it is.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return out;
}

int32_t ParseLeadingInt32(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Accumulated as a magnitude in 64 bits and clamped once it leaves the 32-bit range, so a
  // long run of digits neither overflows nor wraps.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    // For example, -2147483648 reaches kLimit exactly and negates to INT32_MIN, while 2147483648
    // without a sign is clamped to INT32_MAX.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

std::u16string_view TrimWhiteSpace(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // The result is a view into the caller's text, which must outlive it.
  return text.substr(begin, end - begin);
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  // An empty folder gives the name with a leading separator.
  path += platform::kPathSeparator;
  path.append(name);
  return path;
}

size_t FindLastPathSeparator(std::u16string_view path) { return path.find_last_of(u"\\/"); }

std::u16string_view FileNamePart(std::u16string_view path) {
  const size_t slash = FindLastPathSeparator(path);
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string Widen(std::string_view ascii) {
  // For ASCII input, each byte becomes one code unit with the same value.
  return std::u16string(ascii.begin(), ascii.end());
}
