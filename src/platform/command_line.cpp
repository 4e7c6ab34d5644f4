#include "platform/command_line.h"

namespace platform {

namespace {

bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_' || c == u'.';
}

// A word or a switch: what a caller writes without quotes.
bool StandsBare(std::u16string_view argument) {
  if (!argument.empty() && (argument[0] == u'/' || argument[0] == u'-')) argument.remove_prefix(1);
  if (argument.empty()) return false;
  for (char16_t c : argument) {
    if (!IsWordChar(c)) return false;
  }
  return true;
}

void AppendQuoted(std::u16string& line, std::u16string_view argument) {
  if (StandsBare(argument)) {
    line += argument;
    return;
  }
  line += u'"';
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Backslashes before a quote are doubled, and one more escapes the quote itself.
      line.append(backslashes * 2 + 1, u'\\');
    } else {
      line.append(backslashes, u'\\');
    }
    backslashes = 0;
    line += c;
  }
  // Backslashes before the closing quote are doubled so that they do not escape it.
  line.append(backslashes * 2, u'\\');
  line += u'"';
}

}  // namespace

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += u' ';
    AppendQuoted(line, arguments[i]);
  }
  return line;
}

}  // namespace platform
