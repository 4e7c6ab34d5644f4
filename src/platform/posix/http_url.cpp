// POSIX backend: this file may hold only POSIX code.
// Splitting URLs. Kept apart from the transfer engine because it needs no network at all.
#include <cctype>
#include <string>

#include "platform/error.h"
#include "platform/http.h"

namespace platform {

namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

}  // namespace

// Writes parts only on success; every failure returns false with an error code set and parts
// untouched.
bool HttpCrackUrl(std::u16string_view url, HttpUrlParts* parts) {
  if (parts == nullptr) return Fail(kHttpErrorInvalidParameter);
  HttpUrlParts result;
  size_t pos;
  if (StartsWithNoCase(url, u"http://")) {
    pos = 7;
  } else if (StartsWithNoCase(url, u"https://")) {
    result.secure = true;
    pos = 8;
  } else {
    return Fail(url.find(u"://") == std::u16string_view::npos ? kHttpErrorInvalidUrl
                                                               : kHttpErrorUnrecognizedScheme);
  }
  size_t authorityEnd = url.find_first_of(u"/?#", pos);
  if (authorityEnd == std::u16string_view::npos) authorityEnd = url.size();
  std::u16string_view authority = url.substr(pos, authorityEnd - pos);
  // User information is never sent: the system puts no credentials in its URLs.
  size_t at = authority.rfind(u'@');
  // rfind lets the last '@' win: "a@b@h" leaves "h".
  if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);

  std::u16string_view portText;
  // A bracketed literal is stored without its brackets, and only ":port" may follow the ']'.
  if (!authority.empty() && authority.front() == u'[') {
    size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return Fail(kHttpErrorInvalidUrl);
    result.host = authority.substr(1, close - 1);
    std::u16string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != u':') return Fail(kHttpErrorInvalidUrl);
      portText = rest.substr(1);
    }
  } else {
    size_t colon = authority.find(u':');
    result.host = authority.substr(0, colon);
    if (colon != std::u16string_view::npos) portText = authority.substr(colon + 1);
  }
  if (result.host.empty()) return Fail(kHttpErrorInvalidUrl);
  for (char16_t c : result.host) {
    // Rejects control characters, space and backslash anywhere in the host.
    if (c <= u' ' || c == u'\\') return Fail(kHttpErrorInvalidUrl);
  }

  result.port = result.secure ? 443 : 80;
  if (!portText.empty()) {
    uint32_t port = 0;
    for (char16_t c : portText) {
      if (c < u'0' || c > u'9') return Fail(kHttpErrorInvalidUrl);
      port = port * 10 + static_cast<uint32_t>(c - u'0');
      // Checking after each digit keeps the value far below uint32_t overflow; "65536" fails on
      // its last digit.
      if (port > 65535) return Fail(kHttpErrorInvalidUrl);
    }
    // "0" and "00" fail, while an empty port after "h:" keeps the default.
    if (port == 0) return Fail(kHttpErrorInvalidUrl);
    result.port = static_cast<uint16_t>(port);
  }

  // The fragment is dropped, and the query keeps its '?': "/a?b#c" gives path "/a" and query "?b".
  std::u16string_view rest = url.substr(authorityEnd);
  size_t hash = rest.find(u'#');
  if (hash != std::u16string_view::npos) rest = rest.substr(0, hash);
  size_t question = rest.find(u'?');
  result.path = rest.substr(0, question);
  if (question != std::u16string_view::npos) result.query = rest.substr(question);
  if (result.path.empty()) result.path = u"/";
  *parts = std::move(result);
  return true;
}

}  // namespace platform
