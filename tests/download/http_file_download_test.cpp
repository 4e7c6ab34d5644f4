/*
 * Drives CHttpFileDownload end to end against a local fixture server, using a Download helper that
 * pairs a downloader with a RecordingOwner and an IO context. Each test sets request fields or
 * owner answers, starts a download and waits for Stopped. It then checks what the server received,
 * the recorded event sequence, the flush sizes, the body bytes and the downloader's state. The
 * cases cover Range headers, flushing in blocks of 8192 bytes, how failures end, start rules,
 * releasing the context mid-request, stopping from another thread, redirects, idle timeouts and
 * HTTPS trust.
 */
#include "download/http_file_download.h"

#include <gtest/gtest.h>

#include <thread>

#include "download/http_io_context.h"
#include "download_test_support.h"
#include "support_lib/http_fixture_server.h"
#include "platform/clock.h"

namespace {

using dltest::RecordingOwner;
using testutil::HttpFixtureResponse;
using testutil::HttpFixtureServer;

// One downloader with its own owner and context, torn down the way owners do it.
struct Download {
  // The default argument takes the shared session; tests that change timeouts or trusted
  // authorities pass one from NewSession instead.
  explicit Download(platform::HttpHandle session = dltest::Session()) {
    EXPECT_EQ(downloader.Initialize(session), 1);
    // The context is bound to owner, so notifications for this download reach the RecordingOwner
    // member.
    context = CHttpIOContext::AllocateNewHttpIOContext(&owner);
  }
  // The downloader is stopped before the context is released, so no callback arrives for a
  // released context. The members are destroyed after this body runs, and owner goes last because
  // it is declared first.
  ~Download() {
    downloader.StopDownload();
    CHttpIOContext::ReleaseHttpIOContext(context);
  }
  bool Run(const std::string& url) {
    // DownloadFile returns 0 when it refuses to start, and then there is nothing to wait for.
    // Otherwise the wait for Stopped uses the default limit of 20000 ms.
    if (downloader.DownloadFile(testutil::Wide(url), context) == 0) return false;
    return owner.WaitStopped();
  }

  RecordingOwner owner;
  CHttpFileDownload downloader;
  CHttpIOContext* context = nullptr;
};

TEST(HttpFileDownload, RangeHeaderAsSentAndFlushAtRangeLength) {
  HttpFixtureServer server;
  HttpFixtureResponse file;
  file.patternSize = 20000;
  file.ranges = true;
  server.Serve("/f", file);

  // In the expected values, zero start and end send no Range header, and an end below the start
  // falls back to an open range. The range length is non-zero only when both ends are sent. Flush
  // sizes: 20000 = 8192 + 8192 + 3616; from byte 100 the body is 19900 = 8192 + 8192 + 3516; 10000
  // to 18999 inclusive is 9000 = 8192 + 808.
  struct Case {
    const char* name;
    bool useRange;
    uint32_t start, end;
    const char* header;  // nullptr: no Range header at all
    uint32_t rangeLength;
    std::vector<uint32_t> flushes;
  } cases[] = {
      {"no range", false, 0, 0, nullptr, 0, {8192, 8192, 3616}},
      {"range flag with zeros", true, 0, 0, nullptr, 0, {8192, 8192, 3616}},
      {"open-ended", true, 100, 0, "bytes=100-", 0, {8192, 8192, 3516}},
      {"end before start", true, 100, 50, "bytes=100-", 0, {8192, 8192, 3516}},
      {"two numbers", true, 0, 99, "bytes=0-99", 100, {100}},
      {"middle", true, 10000, 18999, "bytes=10000-18999", 9000, {8192, 808}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Download d;
    // The range fields go into the context before DownloadFile, so they are in place when the
    // request is built.
    d.context->request.useRange = c.useRange;
    d.context->request.rangeStart = c.start;
    d.context->request.rangeEnd = c.end;
    // The server keeps requests from earlier cases, so the count is taken first and exactly one
    // new request is expected.
    size_t before = server.Requests().size();
    ASSERT_TRUE(d.Run(server.Url("/f")));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const auto& sent = requests.back();
    EXPECT_EQ(sent.HasHeader("Range"), c.header != nullptr);
    if (c.header != nullptr) {
      EXPECT_EQ(sent.Header("Range"), c.header);
    }
    // Both outputs start at 1 so that GetRange must overwrite them; only the length is checked.
    uint32_t start = 1, length = 1;
    d.downloader.GetRange(&start, &length);
    EXPECT_EQ(length, c.rangeLength);
    EXPECT_EQ(d.owner.FlushSizes(), c.flushes);
    // The pattern bytes depend on their offset, so comparing against the pattern from the
    // requested start would show a body taken from the wrong position.
    uint64_t first = c.header != nullptr ? c.start : 0;
    std::string body = d.owner.Body();
    EXPECT_EQ(body, testutil::PatternBytes(first, body.size()));
  }
}

TEST(HttpFileDownload, EventSequencesOfWholeBodies) {
  HttpFixtureServer server;
  HttpFixtureResponse big;
  big.patternSize = 20000;
  server.Serve("/big", big);
  server.ServeBody("/empty", "");
  server.ServeBody("/missing", "gone", 404);

  // For /big, 20000 bytes produce flushes of 8192, 8192 and 3616 before Completed. An owner that
  // answers 0 to HeadersReceived gets no data events and goes straight to Stopped. The 404 case
  // also rejects the headers, so its status is delivered but no body follows.
  struct Case {
    const char* name;
    const char* path;
    int32_t accept;
    std::vector<int32_t> types;
    uint16_t status;
  } cases[] = {
      {"20000 bytes", "/big", 1,
       {Connected, HeadersReceived, DataRead, DataRead, DataRead, FlushData, DataRead, DataRead,
        DataRead, FlushData, DataRead, FlushData, Completed, Stopped},
       200},
      {"empty body", "/empty", 1, {Connected, HeadersReceived, Completed, Stopped}, 200},
      {"owner rejects headers", "/big", 0, {Connected, HeadersReceived, Stopped}, 200},
      {"404 is delivered to the owner", "/missing", 0, {Connected, HeadersReceived, Stopped}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Download d;
    d.owner.acceptHeaders = c.accept;
    ASSERT_TRUE(d.Run(server.Url(c.path)));
    EXPECT_EQ(d.owner.Status(), c.status);
    // Reads depend on how the bytes arrive; the flushes and the end do not.
    std::vector<int32_t> got, want;
    // The number of DataRead events depends on how the bytes arrive, so they are dropped from both
    // the recorded and the expected lists.
    for (int32_t t : d.owner.Types()) if (t != DataRead) got.push_back(t);
    for (int32_t t : c.types) if (t != DataRead) want.push_back(t);
    EXPECT_EQ(got, want);
    // After Stopped has been heard, the downloader has gone back to Idle.
    EXPECT_EQ(d.downloader.GetState(), CHttpFileDownload::Idle);
  }
  // One more run with default answers checks the flush sizes and that the flushed bytes form the
  // whole 20000-byte pattern.
  Download d;
  ASSERT_TRUE(d.Run(server.Url("/big")));
  EXPECT_EQ(d.owner.FlushSizes(), (std::vector<uint32_t>{8192, 8192, 3616}));
  EXPECT_EQ(d.owner.Body(), testutil::PatternBytes(0, 20000));
}

TEST(HttpFileDownload, FailuresEndWithOneErrorThenStopped) {
  HttpFixtureServer server;
  HttpFixtureResponse shortBody;
  shortBody.patternSize = 50000;
  // Content-Length claims 1000 bytes more than are sent, so the body ends early.
  shortBody.extraContentLength = 1000;
  server.Serve("/short", shortBody);
  HttpFixtureResponse reset;
  reset.patternSize = 100000;
  // The server resets the connection after sending 30000 of the 100000 bytes.
  reset.resetAfterBytes = 30000;
  server.Serve("/reset", reset);
  uint16_t closedPort;
  {
    HttpFixtureServer gone;
    closedPort = gone.port();
  }

  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"Content-Length longer than the body", server.Url("/short")},
      {"connection reset mid-body", server.Url("/reset")},
      {"nobody listening", "http://127.0.0.1:" + std::to_string(closedPort) + "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Download d;
    ASSERT_TRUE(d.Run(c.url));
    auto types = d.owner.Types();
    // Each failure ends with exactly RequestError followed by Stopped, never reports Completed,
    // and leaves a non-zero error code.
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[types.size() - 2], RequestError);
    EXPECT_EQ(types.back(), Stopped);
    EXPECT_EQ(std::count(types.begin(), types.end(), Completed), 0);
    EXPECT_NE(d.owner.ErrorCode(), 0u);
  }
}

TEST(HttpFileDownload, StartRulesAndStopWhenIdle) {
  HttpFixtureServer server;
  HttpFixtureResponse slow;
  slow.body = "x";
  // Holding back the headers for 500 ms keeps the download busy long enough for the second
  // DownloadFile call to find it running.
  slow.delayBeforeHeadersMs = 500;
  server.Serve("/slow", slow);

  Download d;
  // StopDownload on an idle downloader sends no event to the owner.
  d.downloader.StopDownload();  // idle: nothing happens
  EXPECT_TRUE(d.owner.Events().empty());
  // A non-http scheme and an unparsable URL are both refused with 0, and the state stays Idle.
  EXPECT_EQ(d.downloader.DownloadFile(u"ftp://127.0.0.1/x", d.context), 0);
  EXPECT_EQ(d.downloader.DownloadFile(u"not a url", d.context), 0);
  EXPECT_EQ(d.downloader.GetState(), CHttpFileDownload::Idle);

  int32_t task = d.downloader.DownloadFile(server.WUrl("/slow"), d.context);
  ASSERT_NE(task, 0);
  // A second start while busy is refused with 0 and does not replace the task id or the URL of the
  // first.
  EXPECT_EQ(d.downloader.DownloadFile(server.WUrl("/slow"), d.context), 0);
  EXPECT_EQ(d.downloader.GetTaskId(), task);
  EXPECT_EQ(d.downloader.GetUrl(), server.WUrl("/slow"));
  ASSERT_TRUE(d.owner.WaitStopped());
  EXPECT_EQ(d.owner.Types().back(), Stopped);
  EXPECT_EQ(d.owner.Body(), "x");
}

TEST(HttpFileDownload, QueryAndUserAgentAreSent) {
  HttpFixtureServer server;
  server.ServeBody("/check", "ok");
  Download d;
  // The query, including its escaped space, must reach the server exactly as given.
  ASSERT_TRUE(d.Run(server.Url("/check?cid=AB%20C&ver=1.2.3")));
  auto requests = server.RequestsFor("/check");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/check?cid=AB%20C&ver=1.2.3");
  EXPECT_EQ(requests[0].Header("User-Agent"), "WinHttp Client (Tessiva)/0.1");
  // No Accept-Encoding header is added to the request.
  EXPECT_FALSE(requests[0].HasHeader("Accept-Encoding"));
}

TEST(HttpFileDownload, ReleasedContextHearsNothingUntilStopped) {
  HttpFixtureServer server;
  HttpFixtureResponse slow;
  slow.body = "late body";
  slow.delayBeforeHeadersMs = 300;
  server.Serve("/slow", slow);

  Download d;
  ASSERT_NE(d.downloader.DownloadFile(server.WUrl("/slow"), d.context), 0);
  // The context is released while the request is still waiting for its delayed headers.
  CHttpIOContext::ReleaseHttpIOContext(d.context);
  EXPECT_FALSE(CHttpIOContext::IsHttpIOContextValid(d.context));
  size_t heard = d.owner.Events().size();
  // Sleeping well past the 300 ms delay gives any response time to arrive; the owner must still
  // hear nothing.
  platform::SleepMilliseconds(1000);
  EXPECT_EQ(d.owner.Events().size(), heard);
  // Completion did not stop it; only StopDownload does, and that is not heard either.
  EXPECT_EQ(d.downloader.GetState(), CHttpFileDownload::Downloading);
  d.downloader.StopDownload();
  EXPECT_NE(d.downloader.GetState(), CHttpFileDownload::Downloading);
  EXPECT_EQ(d.owner.Events().size(), heard);
}

TEST(HttpFileDownload, StopFromAnotherThreadWhileCallbacksRun) {
  HttpFixtureServer server;
  HttpFixtureResponse big;
  // A 256 MiB body keeps the download running when the stop comes.
  big.patternSize = 256ull << 20;
  server.Serve("/big", big);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Download d;
    ASSERT_NE(d.downloader.DownloadFile(server.WUrl("/big"), d.context), 0);
    // Rounds stop after at least 100000, 200000 and 300000 bytes, so StopDownload lands at
    // different points in the body.
    ASSERT_TRUE(d.owner.WaitBytes(100000 * (round + 1)));
    d.downloader.StopDownload();
    auto types = d.owner.Types();
    ASSERT_FALSE(types.empty());
    // Stopped is already the last event when StopDownload returns, and it appears exactly once.
    EXPECT_EQ(types.back(), Stopped);
    EXPECT_EQ(std::count(types.begin(), types.end(), Stopped), 1);
    platform::SleepMilliseconds(100);
    // After another 100 ms, no event has arrived after Stopped.
    EXPECT_EQ(d.owner.Types().size(), types.size());
    EXPECT_EQ(d.downloader.GetState(), CHttpFileDownload::Idle);
  }
}

TEST(HttpFileDownload, RedirectsAreFollowedAndOnlyTheLastHopIsSeen) {
  HttpFixtureServer server;
  server.ServeBody("/final", "arrived");
  // /hopN redirects to /hop(N-1) and /hop1 goes to /final, so /hopN takes N redirects: /hop3 takes
  // three and /hop11 takes eleven.
  for (int hop = 1; hop <= 11; ++hop) {
    HttpFixtureResponse r;
    r.status = 302;
    r.body = "hop";
    r.location = hop == 1 ? "/final" : "/hop" + std::to_string(hop - 1);
    server.Serve("/hop" + std::to_string(hop), r);
  }
  {
    Download d;
    ASSERT_TRUE(d.Run(server.Url("/hop3")));
    EXPECT_EQ(d.owner.Status(), 200);
    EXPECT_EQ(d.owner.Body(), "arrived");
    // Content length "7" is the length of "arrived", which shows the response fields come from the
    // final hop.
    EXPECT_EQ(d.context->response.contentLength, u"7");
    EXPECT_EQ(d.context->response.statusText, u"OK");
  }
  {
    Download d;  // eleven redirects are one too many
    ASSERT_TRUE(d.Run(server.Url("/hop11")));
    // The second-to-last event is the failure, with Stopped after it.
    EXPECT_EQ(d.owner.Types()[d.owner.Types().size() - 2], RequestError);
    EXPECT_EQ(d.owner.ErrorCode(), platform::kHttpErrorRedirectFailed);
  }
}

TEST(HttpFileDownload, StalledBodyFailsAfterTheIdleLimit) {
  HttpFixtureServer server;
  HttpFixtureResponse stall;
  stall.patternSize = 100000;
  stall.stallAfterBytes = 20000;
  // After 20000 bytes the server goes silent for 10000 ms.
  stall.stallMs = 10000;
  server.Serve("/stall", stall);

  platform::HttpHandle session = dltest::NewSession();
  // This runs on a session of its own, so the shared session keeps its limits.
  ASSERT_TRUE(platform::HttpSetTimeouts(session, 0, 700));
  Download d(session);
  uint32_t start = platform::TickCount();
  ASSERT_TRUE(d.Run(server.Url("/stall")));
  // Unsigned subtraction gives the right elapsed time even if the tick counter wraps.
  uint32_t took = platform::TickCount() - start;
  EXPECT_EQ(d.owner.ErrorCode(), platform::kHttpErrorTimeout);
  // Failing in under 5000 ms, well before the 10000 ms stall ends, shows the session's limit ended
  // the wait.
  EXPECT_LT(took, 5000u);
}

TEST(HttpFileDownload, HttpsNeedsATrustedCertificate) {
  testutil::TestCertificates certs;
  ASSERT_TRUE(certs.ok());
  HttpFixtureServer trusted(certs.serverCert(), certs.serverKey());
  HttpFixtureServer untrusted(certs.untrustedCert(), certs.untrustedKey());
  HttpFixtureServer plain;
  plain.ServeBody("/f", "plain");
  trusted.ServeBody("/f", "secret");
  HttpFixtureResponse down;
  down.status = 302;
  // The trusted server answers /down with a redirect to the plain http server.
  down.location = plain.Url("/f");
  trusted.Serve("/down", down);
  untrusted.ServeBody("/f", "secret");

  platform::HttpHandle session = dltest::NewSession();
  // Only this session trusts the test CA, so the shared session is left unchanged.
  ASSERT_TRUE(platform::HttpSetCertificateAuthorities(session, testutil::Wide(certs.caFile())));
  struct Case {
    const char* name;
    std::string url;
    bool completes;
  } cases[] = {
      {"issued by the trusted CA", trusted.Url("/f"), true},
      {"self-signed", untrusted.Url("/f"), false},
      {"redirect from https to http", trusted.Url("/down"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Download d(session);
    ASSERT_TRUE(d.Run(c.url));
    auto types = d.owner.Types();
    EXPECT_EQ(std::count(types.begin(), types.end(), Completed), c.completes ? 1 : 0);
    if (c.completes) {
      EXPECT_EQ(d.owner.Body(), "secret");
    }
  }
  // The plain server receiving no request shows the https-to-http redirect was refused before it
  // was followed.
  EXPECT_TRUE(plain.Requests().empty());
}

}  // namespace
