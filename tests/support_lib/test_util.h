// Helpers shared by the tests of every folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testutil {

// A fresh folder under the temporary folder, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::u16string wpath() const;
  // path() + "/" + name
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool PathExists(const std::string& path);

// A log file read back: UTF-16LE bytes decoded and split at CR LF. The last element is what
// follows the last CR LF (empty for a well-formed log).
std::vector<std::u16string> ReadLogLines(const std::string& path);
// The message part of a log line (after "]    "), or the whole line if it has no prefix.
std::u16string LogMessage(const std::u16string& line);

std::string Narrow(std::u16string_view text);  // UTF-8
std::u16string Wide(std::string_view utf8);

// The path of the running test binary, for tests that re-run it as a child process.
std::string SelfExecutable();

}  // namespace testutil
