// CReleaseCheck: the updater's conversation with the update-check service.
//
// Before a run it asks whether a new release of the client is published and where its update
// configuration lies; after a run it reports the run's result code. Both requests name the
// installation: its client identifier, the OS version, and the version and MD5 digest of the
// client executable beside the updater. Every query value is percent-encoded where it holds
// characters that cannot stand in a URL (see engine/url_encoding.h).
//
// The service URL is the build-time setting VELORIN_CHECK_URL. For whole-run tests against a
// loopback service the environment variable VELORIN_CHECK_URL, when set and not empty,
// replaces it at run time.
//
// Both requests block the calling thread while the HTTP layer works on its own threads.
#pragma once

#include <string>
#include <string_view>

#include "platform/http.h"

class CReleaseCheck {
 public:
  // What a request tells the service about the installation.
  struct QueryValues {
    std::u16string clientId;
    std::u16string os;
    std::u16string imgVersion;
    std::u16string imgMd5;
  };

  // Borrowed from the updater, which never closes it.
  platform::HttpHandle m_hSession = nullptr;
  // The last reply said that a new release is published.
  bool m_bNewRelease = false;
  // Where the last reply says the update configuration is; empty when it said nothing.
  std::u16string m_strConfigUrl;

  // True only when the reply was fetched, parsed and says a new release is published.
  bool CheckNewRelease();
  // Reads a downloaded reply; true when it had the expected structure.
  bool ParseReply(std::u16string_view path);
  // Sends the result code; the answer is not looked at and nothing is retried.
  void ReportResult(std::u16string_view result);

  // The service URL in effect (the run-time override or the build-time setting).
  static std::u16string ServiceUrl();
  // The values describing this installation, computed afresh: after an update the client
  // executable may be another one.
  static QueryValues CollectQueryValues();
  // "<service>?schema=1&clientid=..&os=..&img=<version>-<md5>" and, when result is given,
  // "&result=..", every value percent-encoded.
  static std::u16string BuildRequestUrl(std::u16string_view serviceUrl, const QueryValues& values,
                                        const std::u16string_view* result);
};
