// Shared pieces of the engine tests: a temporary installation, the log of the test read back,
// the loopback update-check service and mirrors, and configuration files written out.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support_lib/http_fixture_server.h"
#include "support_lib/test_util.h"

namespace enginetest {

// Upper-case hex MD5 of bytes, as the configuration writes digests.
std::string Md5Hex(std::string_view bytes);

// Every regular file below folder (relative path -> bytes), to prove a folder unchanged.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// Sets an environment variable for the life of the object (tests of one binary run one at a
// time, so the process environment is theirs).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A loopback HTTP server standing for the update-check service and the mirrors. Requests to
// the service's path are recorded; the release-check answer is a fixed reply.
class LoopbackService {
 public:
  LoopbackService();
  ~LoopbackService();

  // "http://127.0.0.1:<port>" + path
  std::string Url(std::string_view path) const;
  void Serve(const std::string& path, std::string body);
  void ServeStatus(const std::string& path, int status);
  // The target ("/updatecheck.aspx?...") of every request to the service's path, in order.
  std::vector<std::string> ServiceRequests() const;
  // The target of every request the server saw, in order.
  std::vector<std::string> AllRequests() const;

  static constexpr const char* kServicePath = "/updatecheck.aspx";

 private:
  std::unique_ptr<testutil::HttpFixtureServer> server_;
};

// The log opened in a folder of its own, read back as messages.
class TestLog {
 public:
  explicit TestLog(const std::string& folder);
  std::vector<std::u16string> Messages() const;
  // "INF <message>" / "ERR <message>" lines, to check levels and order together.
  std::vector<std::string> Lines() const;

 private:
  std::string path_;
};

// Writes an update configuration: the three sections from the given inner XML.
std::string ConfigXml(std::string_view servers, std::string_view files,
                      std::string_view operations);

}  // namespace enginetest
