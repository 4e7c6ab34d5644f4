/*
 * Tests CParallelHttpFileDownload, which queues downloads under caller-chosen ids, starts them all
 * on one session, and returns from WaitForFinishedDownload with the id of the winning entry. It
 * returns -1 when no entry succeeds and 0 for an empty queue. The tests read each entry's
 * downloader internals: its file, done event and ticks. They check that a stopped loser leaves a
 * closed file holding a clean prefix. Among successes, the shortest duration wins, and queue order
 * breaks a tie.
 */
#include "download/parallel_http_file_download.h"

#include <gtest/gtest.h>

#include "download_test_support.h"
#include "support_lib/http_fixture_server.h"
#include "platform/clock.h"

namespace {

using testutil::HttpFixtureResponse;
using testutil::HttpFixtureServer;

// A linear search by id; it returns nullptr when no entry has that id.
CParallelQueue* Entry(CParallelHttpFileDownload& queue, int32_t id) {
  for (auto& e : queue.entries) {
    if (e->id == id) return e.get();
  }
  return nullptr;
}

TEST(ParallelHttpFileDownload, SingleEntryOutcomes) {
  HttpFixtureServer server;
  server.ServeBody("/config.xml", "<UpdateConfig/>");
  server.ServeBody("/missing", "", 404);
  server.ServeBody("/report", "thanks");
  testutil::TempDir dir;

  // A success returns the queued id 501; a 404 or a refused start returns -1. An empty local file
  // name still counts as success.
  struct Case {
    const char* name;
    std::string url;
    std::string localFile;
    int32_t expected;
  } cases[] = {
      {"success", server.Url("/config.xml"), dir.file("config.xml"), 501},
      {"404", server.Url("/missing"), dir.file("missing"), -1},
      {"start fails", "no-scheme", dir.file("never"), -1},
      {"no local file", server.Url("/report?result=00-00-00"), "", 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CParallelHttpFileDownload queue;
    ASSERT_EQ(queue.QueueFileToDownload(testutil::Wide(c.url), testutil::Wide(c.localFile), 501), 1);
    queue.StartQueuedDownloads(dltest::Session());
    EXPECT_EQ(queue.WaitForFinishedDownload(), c.expected);
    if (c.expected == 501 && !c.localFile.empty()) {
      // The winning entry's file is closed by the time the waiter returns, and it holds the whole
      // body.
      EXPECT_FALSE(queue.entries.front()->downloader->m_file.IsOpen());
      EXPECT_EQ(testutil::ReadFileBytes(c.localFile), "<UpdateConfig/>");
    }
  }
  // A queue with no entries returns 0 at once.
  CParallelHttpFileDownload empty;
  EXPECT_EQ(empty.WaitForFinishedDownload(), 0);
}

TEST(ParallelHttpFileDownload, ThreeMirrorsSecondFailsThirdWins) {
  HttpFixtureServer server;
  // Mirror 0 stalls for 20000 ms after 50000 bytes, mirror 1 answers 404, and mirror 2 sends the
  // full body after 200 ms. Mirror 2 therefore wins while mirror 0 is still stalled.
  HttpFixtureResponse slow;
  slow.patternSize = 200000;
  slow.stallAfterBytes = 50000;
  slow.stallMs = 20000;
  server.Serve("/m0/file.dll", slow);
  server.ServeBody("/m1/file.dll", "", 404);
  HttpFixtureResponse good;
  good.patternSize = 200000;
  good.delayBeforeHeadersMs = 200;
  server.Serve("/m2/file.dll", good);
  testutil::TempDir dir;

  CParallelHttpFileDownload queue;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(queue.QueueFileToDownload(
                  server.WUrl("/m" + std::to_string(i) + "/file.dll"),
                  testutil::Wide(dir.file("copy" + std::to_string(i))), i),
              1);
  }
  queue.StartQueuedDownloads(dltest::Session());
  EXPECT_EQ(queue.WaitForFinishedDownload(), 2);
  EXPECT_EQ(testutil::ReadFileBytes(dir.file("copy2")), testutil::PatternBytes(0, 200000));
  // The first mirror was stopped mid-body: its file is closed and holds whole blocks only.
  CParallelQueue* first = Entry(queue, 0);
  EXPECT_EQ(first->downloader->m_downloader.GetState(), CHttpFileDownload::Idle);
  EXPECT_FALSE(first->downloader->m_file.IsOpen());
  std::string partial = testutil::ReadFileBytes(dir.file("copy0"));
  EXPECT_LT(partial.size(), 200000u);
  // The partial copy from the stopped mirror must be an exact prefix of the pattern.
  EXPECT_EQ(partial, testutil::PatternBytes(0, partial.size()));
  // The 404 mirror leaves no file behind.
  EXPECT_FALSE(testutil::PathExists(dir.file("copy1")));
}

TEST(ParallelHttpFileDownload, SuccessesInOnePassShortestThenQueueOrder) {
  HttpFixtureServer server;
  HttpFixtureResponse slower;
  slower.body = "same file";
  slower.delayBeforeHeadersMs = 300;
  server.Serve("/a", slower);
  server.ServeBody("/b", "same file");

  for (bool equalDurations : {false, true}) {
    SCOPED_TRACE(equalDurations ? "equal durations" : "different durations");
    CParallelHttpFileDownload queue;
    // An empty local file name means neither entry writes a file.
    ASSERT_EQ(queue.QueueFileToDownload(server.WUrl("/a"), u"", 7), 1);
    ASSERT_EQ(queue.QueueFileToDownload(server.WUrl("/b"), u"", 8), 1);
    queue.StartQueuedDownloads(dltest::Session());
    // Let both finish before the waiter looks.
    for (auto& e : queue.entries) ASSERT_EQ(e->downloader->m_hDoneEvent->Wait(20000), platform::kWaitObject0);
    if (equalDurations) {
      // /a is slower by about 300 ms, so id 8 wins on duration. Forcing both durations to 50 ticks
      // makes it a tie, which goes to id 7, queued first.
      for (auto& e : queue.entries) e->downloader->m_nEndTick = e->downloader->m_nStartTick + 50;
    }
    EXPECT_EQ(queue.WaitForFinishedDownload(), equalDurations ? 7 : 8);
  }
}

TEST(ParallelHttpFileDownload, MoreEntriesThanAWaitCanHoldElsewhere) {
  HttpFixtureServer server;
  server.ServeBody("/bad", "", 500);
  HttpFixtureResponse good;
  good.body = "ok";
  good.delayBeforeHeadersMs = 300;
  server.Serve("/good", good);
  CParallelHttpFileDownload queue;
  // 69 entries fail with status 500, and only the last one, delayed by 300 ms, succeeds. The
  // waiter must still find id 69 after all the others have failed.
  const int kEntries = 70;
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_EQ(queue.QueueFileToDownload(server.WUrl(i == kEntries - 1 ? "/good" : "/bad"), u"", i), 1);
  }
  queue.StartQueuedDownloads(dltest::Session());
  EXPECT_EQ(queue.WaitForFinishedDownload(), kEntries - 1);
}

}  // namespace
