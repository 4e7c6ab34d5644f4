/*
 * Implements the shared test helpers: a temporary directory that removes itself, byte-exact file
 * reading and writing, and decoding of UTF-16LE log files into lines. Text conversion goes through
 * the platform UTF-8 functions.
 */
#include "test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/fs.h"
#include "platform/text.h"

namespace testutil {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::filesystem::path root = base && *base ? base : "/tmp";
  std::random_device random;
  for (;;) {
    std::ostringstream name;
    // The name is built from two random values in hex; create_directory returns false for a name
    // that already exists, and the loop then tries another.
    name << "velorin-test-" << std::hex << random() << random();
    std::filesystem::path candidate = root / name.str();
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::u16string TempDir::wpath() const { return platform::FromUtf8(path_); }

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ignored;
  // symlink_status makes a dangling symbolic link count as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::u16string> ReadLogLines(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::u16string text;
  // Bytes pair up low byte first, and an odd trailing byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Splits at each CR LF, so "A\r\nB\r\n" gives A, B and an empty last element.
  for (;;) {
    const size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

std::u16string LogMessage(const std::u16string& line) {
  const size_t mark = line.find(u"]    ");
  // mark + 5 skips the bracket and the four spaces.
  return mark == std::u16string::npos ? line : line.substr(mark + 5);
}

std::string Narrow(std::u16string_view text) { return platform::ToUtf8(text); }
std::u16string Wide(std::string_view utf8) { return platform::FromUtf8(utf8); }

// Reads the /proc/self/exe link, so this works on Linux only.
std::string SelfExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

}  // namespace testutil
