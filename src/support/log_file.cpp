/*
 * Keeps the one process-wide log, theLog, which InitLog opens once beside the executable. Open
 * creates the mutex on first use, creates the folder, reopens the file for appending under that
 * mutex, and then writes a separator. WriteLineArgs formats a prefix and a message and writes them
 * as one locked line through WriteText, which encodes them as UTF-16 little-endian. Until Open has
 * created the mutex, every write returns at once.
 */
#include "support/log_file.h"

#include <new>

#include "platform/clock.h"
#include "platform/error.h"
#include "support/mutex_lock.h"
#include "support/system_helpers.h"
#include "support/text_util.h"

constinit CLogFile theLog;

CLogFile::~CLogFile() {
  if (m_hFile.IsOpen()) {
    m_hFile.Flush();
    m_hFile.Close();
  }
}

uint32_t CLogFile::Open(std::u16string_view folder, std::u16string_view baseName) {
  try {
    // This is created here rather than in the constructor so that theLog keeps its constant
    // initialiser. Writes made before this point see a null mutex and drop their line.
    if (!m_hMutex) m_hMutex = std::make_unique<platform::Mutex>();
    if (!CreateDirectories(folder)) return 0;
    const std::u16string path = Format(u"%s\\%s.log", folder, baseName);
    {
      CMutexLock lock(m_hMutex.get());
      if (m_hFile.IsOpen()) {
        m_hFile.Flush();
        m_hFile.Close();
      }
      if (!m_hFile.Open(path, platform::FileAccess::Write, platform::FileShare::Read,
                        platform::FileDisposition::OpenAlways)) {
        return platform::LastError();
      }
      // Appends after earlier runs' lines instead of overwriting them.
      m_hFile.SeekToEnd();
      m_location = std::make_unique<Location>(Location{std::u16string(folder),
                                                         std::u16string(baseName)});
    }
    // Called after the locked block has closed, because WriteSeparator takes the same mutex
    // itself.
    WriteSeparator();
    return 0;
  } catch (const std::bad_alloc&) {
    return platform::kErrorGeneralFailure;
  }
}

void CLogFile::WriteSeparator() {
  CMutexLock lock(m_hMutex.get());
  // A new or empty file gets no leading blank lines.
  if (m_hFile.IsOpen() && m_hFile.Size() != 0) {
    WriteText(u"\r\n\r\n\r\n");
    m_hFile.Flush();
  }
}

std::u16string CLogFile::FormatLinePrefix(int level) const {
  // Levels outside the four known ones, such as 7, are tagged UNK.
  const char16_t* tag = u"UNK";
  switch (level) {
    case kInfo: tag = u"INF"; break;
    case kError: tag = u"ERR"; break;
    case kDebug: tag = u"DBG"; break;
    case kImportant: tag = u"IMP"; break;
    default: break;
  }
  const platform::LocalTime t = platform::CurrentLocalTime();
  return Format(u"%04u-%02u-%02u %02u:%02u:%02u:%03u[%s]    ", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond, tag);
}

void CLogFile::WriteLineArgs(int level, std::u16string_view format,
                             std::initializer_list<FormatArg> args) {
  if (!m_hMutex) return;  // never opened: nothing to write to
  try {
    CMutexLock lock(m_hMutex.get());
    // Debug lines are always dropped, whatever the file state.
    if (level == kDebug || !m_hFile.IsOpen()) return;
    const std::u16string message = FormatArgs(format, args);
    if (message.size() > kMaxMessageLength) return;
    WriteText(FormatLinePrefix(level));
    WriteText(message);
    WriteText(u"\r\n");
  } catch (...) {
    // The log is never a reason for the run to fail.
  }
}

void CLogFile::WriteText(std::u16string_view text) {
  // Little-endian on every host, byte by byte.
  std::string bytes;
  bytes.resize(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  m_hFile.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool InitLog() {
  static bool initialised = false;
  // A second call returns false even when the first call failed.
  if (initialised) return false;
  initialised = true;
  std::u16string folder;
  if (!GetModuleDirectory(folder)) return false;
  return theLog.Open(folder, u"Velorin") == 0;
}
