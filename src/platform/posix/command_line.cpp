// POSIX backend: this file may hold only POSIX code.
#include "platform/command_line.h"

#include "platform/fs.h"
#include "platform/text.h"

namespace platform {

std::u16string ProcessCommandLine() {
  // The kernel's copy of argv: each argument ended by a NUL.
  std::string bytes;
  if (!ReadWholeFile(u"/proc/self/cmdline", bytes)) return {};
  std::vector<std::u16string> arguments;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    arguments.push_back(FromUtf8(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return JoinCommandLine(arguments);
}

}  // namespace platform
