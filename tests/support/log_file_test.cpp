/*
 * Tests CLogFile, which appends UTF-16 lines to a file named after the given name with .log, in
 * the given folder. Each line starts with a millisecond timestamp and a level tag, then four
 * spaces and the message. Levels 1, 2 and 4 write INF, ERR and IMP, level 3 is never written, and
 * any other level writes UNK. Every written line ends with a line end, so ReadLogLines returns one
 * empty element more than the lines written. LogMessage returns the text after the prefix.
 */
#include "support/log_file.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support_lib/test_util.h"

namespace {

using testutil::LogMessage;
using testutil::Narrow;
using testutil::ReadFileBytes;
using testutil::ReadLogLines;
using testutil::TempDir;

// The timestamp takes 23 characters, for example 2024-03-05 09:07:03:042, so the tag starts at
// offset 23.
const std::regex kLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\[(INF|ERR|IMP|UNK)\]    .*)");

TEST(LogFile, LinesAreUtf16WithPrefixAndLevelTags) {
  TempDir dir;
  {
    CLogFile log;
    ASSERT_EQ(log.Open(dir.wpath(), u"Velorin"), 0u);
    log.WriteLine(1, u"Begin %s %I32u", u"download", 42u);
    log.WriteLine(3, u"debug is never written");
    log.WriteLine(2, u"failed");
    log.WriteLine(4, u"important");
    log.WriteLine(0, u"zero");
    log.WriteLine(7, u"seven");
    log.WriteLine(1, u"\u5347\u7EA7");
  }
  const std::string bytes = ReadFileBytes(dir.file("Velorin.log"));
  // No byte-order mark and no separator on a new file: the first line starts at once.
  ASSERT_GE(bytes.size(), 4u);
  // The first two UTF-16 little-endian code units are the 2 and 0 of the year, which shows there
  // is no byte-order mark.
  EXPECT_EQ(bytes.substr(0, 4), std::string("2\0000\000", 4));
  const auto lines = ReadLogLines(dir.file("Velorin.log"));
  // Six lines are written, because level 3 is dropped, plus the empty element after the last line
  // end.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.back(), u"");
  const char* const expected[][2] = {{"INF", "Begin download 42"}, {"ERR", "failed"},
                                     {"IMP", "important"},         {"UNK", "zero"},
                                     {"UNK", "seven"},             {"INF", "\xE5\x8D\x87\xE7\xBA\xA7"}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const std::string line = Narrow(lines[i]);
    EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    EXPECT_EQ(line.substr(23, 5), std::string("[") + expected[i][0] + "]");
    EXPECT_EQ(Narrow(LogMessage(lines[i])), expected[i][1]);
  }
}

TEST(LogFile, SeparatorOnlyWhenTheFileHasEarlierRuns) {
  TempDir dir;
  {
    CLogFile log;
    ASSERT_EQ(log.Open(dir.wpath(), u"Velorin"), 0u);  // new file: nothing written
  }
  // Opening a new file and writing nothing leaves it empty.
  EXPECT_EQ(ReadFileBytes(dir.file("Velorin.log")), "");
  {
    CLogFile log;
    ASSERT_EQ(log.Open(dir.wpath(), u"Velorin"), 0u);  // still empty: still no separator
    log.WriteLine(1, u"first run");
  }
  {
    CLogFile log;
    ASSERT_EQ(log.Open(dir.wpath(), u"Velorin"), 0u);
    log.WriteLine(1, u"second run");
  }
  const auto lines = ReadLogLines(dir.file("Velorin.log"));
  // The second run opens a non-empty file, so a separator appears as three empty lines before its
  // first entry. The last element is the empty one after the final line end.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(LogMessage(lines[0]), u"first run");
  EXPECT_EQ(lines[1], u"");
  EXPECT_EQ(lines[2], u"");
  EXPECT_EQ(lines[3], u"");
  EXPECT_EQ(LogMessage(lines[4]), u"second run");
}

TEST(LogFile, MessageOf4095IsWrittenAnd4096IsDroppedWhole) {
  TempDir dir;
  {
    CLogFile log;
    ASSERT_EQ(log.Open(dir.wpath(), u"Velorin"), 0u);
    // 4095 characters is the longest message that is written. 4096 drops the whole line instead of
    // cutting it.
    log.WriteLine(1, u"%s", std::u16string(4095, u'a'));
    log.WriteLine(1, u"%s", std::u16string(4096, u'b'));
    // The two arguments make 4096 characters together, so the limit applies to the formatted
    // message.
    log.WriteLine(1, u"%s%s", std::u16string(4000, u'c'), std::u16string(96, u'c'));
  }
  const auto lines = ReadLogLines(dir.file("Velorin.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(LogMessage(lines[0]), std::u16string(4095, u'a'));
}

TEST(LogFile, LinesFromSeveralThreadsNeverInterleave) {
  TempDir dir;
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  {
    CLogFile log;
    ASSERT_EQ(log.Open(dir.wpath(), u"Velorin"), 0u);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) {
          // Four threads write 300 lines each, every one padded with 100 x characters. A split or
          // mixed line would then fail the full-line match below.
          log.WriteLine(1, u"thread %d line %d %s", t, i, std::u16string(100, u'x'));
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  const auto lines = ReadLogLines(dir.file("Velorin.log"));
  // One element per line, plus the empty one after the last line end.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines + 1));
  std::vector<int> next(kThreads, 0);
  const std::regex message(R"(thread (\d) line (\d+) x{100})");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string line = Narrow(lines[i]);
    ASSERT_TRUE(std::regex_match(line, kLine)) << line;
    std::smatch m;
    const std::string text = Narrow(LogMessage(lines[i]));
    ASSERT_TRUE(std::regex_match(text, m, message)) << text;
    const int t = std::stoi(m[1]);
    // Each thread's line numbers must appear in order with no gaps, so no line was lost or
    // reordered within a thread.
    EXPECT_EQ(std::stoi(m[2]), next[t]++);  // each thread's lines in its own order
  }
}

TEST(LogFile, LockedByAnotherWriterRunsWithoutLog) {
  TempDir dir;
  {
    CLogFile first;
    ASSERT_EQ(first.Open(dir.wpath(), u"Velorin"), 0u);
    CLogFile second;
    // A second writer on the same log gets a non-zero result and stays closed.
    EXPECT_NE(second.Open(dir.wpath(), u"Velorin"), 0u);
    EXPECT_FALSE(second.IsOpen());
    // Writing to the closed log drops the line without failing, so only kept reaches the file.
    second.WriteLine(1, u"dropped");
    first.WriteLine(1, u"kept");
  }
  const auto lines = ReadLogLines(dir.file("Velorin.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(LogMessage(lines[0]), u"kept");
}

}  // namespace
