// CLogFile: the one trace file of a run, "Velorin.log" beside the executable.
//
// Lines are UTF-16 little-endian without a byte-order mark, each "<local time>[<tag>]    <msg>"
// ended by CR LF. Runs append to the same file and are separated by three empty lines. One
// mutex is held for a whole line, so lines written from several threads never interleave.
// Every failure is silent: without an open file lines are dropped, and the run goes on.
//
// theLog is constant-initialised, so it is usable (and silently drops lines) before any other
// static object is built, and it outlives every object built after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/sync.h"
#include "support/format.h"

class CLogFile {
 public:
  enum Level { kInfo = 1, kError = 2, kDebug = 3, kImportant = 4 };
  // A message may use at most this many characters; a longer line is dropped whole.
  static constexpr size_t kMaxMessageLength = 4095;

  constexpr CLogFile() = default;
  ~CLogFile();
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Opens (or creates) "<folder>/<baseName>.log" for appending. 0 on success, otherwise a
  // system error code; a folder that cannot be created gives 0 with no file open.
  uint32_t Open(std::u16string_view folder, std::u16string_view baseName);

  template <typename... Args>
  void WriteLine(int level, std::u16string_view format, const Args&... args) {
    WriteLineArgs(level, format, {FormatArg(args)...});
  }
  void WriteLineArgs(int level, std::u16string_view format, std::initializer_list<FormatArg> args);

  std::u16string FormatLinePrefix(int level) const;
  void WriteSeparator();

  bool IsOpen() const { return m_hFile.IsOpen(); }
  // The folder and base name of the open file; empty before a successful Open.
  std::u16string folder() const { return m_location ? m_location->folder : std::u16string(); }
  std::u16string name() const { return m_location ? m_location->name : std::u16string(); }

 private:
  void WriteText(std::u16string_view text);

  // Where the open file lives. Kept behind a pointer, like the mutex, so that the object
  // has a constant initialiser on every standard library.
  struct Location {
    std::u16string folder;
    std::u16string name;
  };

  platform::File m_hFile;
  std::unique_ptr<platform::Mutex> m_hMutex;
  std::unique_ptr<Location> m_location;
};

extern CLogFile theLog;

// Opens theLog beside the executable with the base name "Velorin". Only the first call does
// anything; it returns true when it opened the log.
bool InitLog();
