// The run's log redirected into a folder of the test, read back as "<tag> <message>" lines.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/log_file.h"
#include "support_lib/test_util.h"

class LogCapture {
 public:
  // dir_ exists before this body runs; the log is reopened under the name Velorin inside it, so
  // Lines reads Velorin.log there.
  LogCapture() { theLog.Open(dir_.wpath(), u"Velorin"); }

  std::vector<std::u16string> Lines() const {
    std::vector<std::u16string> lines;
    for (const std::u16string& line : testutil::ReadLogLines(dir_.file("Velorin.log"))) {
      // A line without '[' is skipped; otherwise the three characters after the first '[' give the
      // tag, so a line holding "[INF" becomes "INF " plus its message.
      const size_t open = line.find(u'[');
      if (line.empty() || open == std::u16string::npos) continue;
      lines.push_back(line.substr(open + 1, 3) + u" " + testutil::LogMessage(line));
    }
    return lines;
  }

  // Rereads the whole log file on every call.
  size_t Count(const std::u16string& line) const {
    const std::vector<std::u16string> lines = Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

 private:
  testutil::TempDir dir_;
};
