/*
 * Tests CSyncHttpFileDownload through a CParallelQueue entry whose SetDownloader creates it.
 * SyncDownloadFile starts a download into a local file and returns. The test then waits on
 * m_hDoneEvent and checks the finished and succeeded flags, the start and end ticks, and the file.
 * The cases show that a non-200 status or an unreachable host leaves the file's previous contents
 * in place. Notifications that arrive after the end change nothing.
 */
#include "download/sync_http_file_download.h"

#include <gtest/gtest.h>

#include "download/parallel_queue.h"
#include "download_test_support.h"
#include "support_lib/http_fixture_server.h"

namespace {

using testutil::HttpFixtureResponse;
using testutil::HttpFixtureServer;

TEST(SyncHttpFileDownload, OutcomesAndTheLocalFile) {
  HttpFixtureServer server;
  server.ServeBody("/empty", "");
  server.ServeBody("/missing", "nope", 404);
  HttpFixtureResponse partial;
  partial.status = 206;
  partial.body = "part";
  server.Serve("/partial", partial);
  HttpFixtureResponse full;
  full.patternSize = 20000;
  server.Serve("/full", full);
  HttpFixtureResponse shortBody;
  shortBody.patternSize = 20000;
  shortBody.extraContentLength = 10;
  server.Serve("/short", shortBody);
  uint16_t closedPort;
  {
    HttpFixtureServer gone;
    closedPort = gone.port();
  }

  testutil::TempDir dir;
  const std::string kOld = "previous contents";
  // "any" in fileAfter leaves the file unchecked. endTickSet is false for 404, 206 and the missing
  // folder.
  struct Case {
    const char* name;
    std::string url;
    std::string localFile;  // "" : no local file; "-" : a folder that does not exist
    bool succeeded;
    const char* fileAfter;  // nullptr: the previous contents stay; "" + bytes: see below
    bool endTickSet;
  } cases[] = {
      {"200 with empty body", server.Url("/empty"), "a", true, "", true},
      {"200 with 20000 bytes", server.Url("/full"), "b", true, "pattern", true},
      {"404 leaves the file alone", server.Url("/missing"), "c", false, nullptr, false},
      {"206 fails", server.Url("/partial"), "d", false, nullptr, false},
      {"body cut short fails", server.Url("/short"), "e", false, "any", true},
      {"unreachable host", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", "f", false, nullptr, true},
      {"no local file", server.Url("/full"), "", true, nullptr, true},
      {"folder missing", server.Url("/full"), "-", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CParallelQueue entry;
    ASSERT_EQ(entry.SetDownloader(), 1);
    CSyncHttpFileDownload& d = *entry.downloader;
    std::string path;
    if (c.localFile == "-") {
      path = dir.file("nowhere/file");
    } else if (!c.localFile.empty()) {
      path = dir.file(c.localFile);
      // The file is filled first with kOld, so a file the download never touched can be told
      // apart.
      testutil::WriteFileBytes(path, kOld);
    }
    // Every case starts with true, even those that fail later, so the outcome is read only from
    // the flags.
    ASSERT_TRUE(d.SyncDownloadFile(dltest::Session(), testutil::Wide(c.url), testutil::Wide(path)));
    ASSERT_EQ(d.m_hDoneEvent->Wait(20000), platform::kWaitObject0);
    EXPECT_TRUE(d.m_bFinished);
    EXPECT_EQ(d.m_bSucceeded != 0, c.succeeded);
    if (c.endTickSet) {
      EXPECT_NE(d.m_nEndTick, 0u);
      // Unsigned difference of ticks; the download must have taken less than 20000.
      EXPECT_LT(d.m_nEndTick - d.m_nStartTick, 20000u);
    }
    // The file is closed before its contents are read back.
    d.StopAndCloseFile();
    EXPECT_FALSE(d.m_file.IsOpen());
    if (c.localFile == "-") {
      EXPECT_FALSE(testutil::PathExists(path));
    } else if (!c.localFile.empty()) {
      std::string after = testutil::ReadFileBytes(path);
      if (c.fileAfter == nullptr) {
        EXPECT_EQ(after, kOld);
      } else if (std::string(c.fileAfter) == "pattern") {
        EXPECT_EQ(after, testutil::PatternBytes(0, 20000));
      } else if (std::string(c.fileAfter).empty()) {
        EXPECT_EQ(after, "");
      }
    }
  }
}

TEST(SyncHttpFileDownload, EventsAfterTheEndChangeNothing) {
  HttpFixtureServer server;
  server.ServeBody("/f", "final bytes");
  testutil::TempDir dir;
  CParallelQueue entry;
  ASSERT_EQ(entry.SetDownloader(), 1);
  CSyncHttpFileDownload& d = *entry.downloader;
  ASSERT_TRUE(d.SyncDownloadFile(dltest::Session(), server.WUrl("/f"), testutil::Wide(dir.file("f"))));
  ASSERT_EQ(d.m_hDoneEvent->Wait(20000), platform::kWaitObject0);
  const uint32_t endTick = d.m_nEndTick;
  char late[] = "late";
  // Calls made straight into DownloadStatus after the done event are answered with 1. They change
  // neither the success flag, nor the end tick, nor the file.
  EXPECT_EQ(d.DownloadStatus(FlushData, &d.m_downloader, late, 4), 1);
  EXPECT_EQ(d.DownloadStatus(RequestError, &d.m_downloader, nullptr, 0), 1);
  EXPECT_TRUE(d.m_bSucceeded);
  EXPECT_EQ(d.m_nEndTick, endTick);
  d.StopAndCloseFile();
  // A second StopAndCloseFile on an already closed file is expected to do no harm.
  d.StopAndCloseFile();
  EXPECT_EQ(testutil::ReadFileBytes(dir.file("f")), "final bytes");
}

}  // namespace
