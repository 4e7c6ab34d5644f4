/*
 * Percent-encodes text through its UTF-8 bytes, and builds mirror file URLs by encoding each path
 * segment of a file name separately so that its separators come out as '/'.
 */
#include "engine/url_encoding.h"

#include "platform/text.h"

namespace {

bool StandsAsItIs(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::u16string PercentEncode(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = platform::ToUtf8(text);
  std::u16string encoded;
  encoded.reserve(bytes.size());
  // Each UTF-8 byte is tested on its own, so a non-ASCII character becomes several escapes.
  for (char c : bytes) {
    if (StandsAsItIs(c)) {
      encoded += static_cast<char16_t>(c);
    } else {
      // Taken as unsigned so that bytes above 0x7F index the hex table correctly; a space (0x20)
      // gives "%20".
      const auto b = static_cast<unsigned char>(c);
      encoded += u'%';
      encoded += static_cast<char16_t>(kHex[b >> 4]);
      encoded += static_cast<char16_t>(kHex[b & 0x0F]);
    }
  }
  return encoded;
}

std::u16string MirrorFileUrl(std::u16string_view baseUrl, std::u16string_view fileName) {
  std::u16string url(baseUrl);
  url += u'/';
  size_t start = 0;
  while (true) {
    // Both '\' and '/' end a segment, so "bin\x y.dll" gives "<base>/bin/x%20y.dll"; a doubled
    // separator leaves an empty segment.
    const size_t end = fileName.find_first_of(u"\\/", start);
    url += PercentEncode(fileName.substr(start, end == std::u16string_view::npos
                                                     ? std::u16string_view::npos
                                                     : end - start));
    if (end == std::u16string_view::npos) break;
    url += u'/';
    start = end + 1;
  }
  return url;
}
