// An in-process HTTP(S) server on 127.0.0.1 (port chosen by the system) for tests.
//
// Each path gets a fixed response or a handler that builds one per request; the response
// carries fault knobs (delay before the headers, a stall or a connection reset part-way
// through the body, a Content-Length longer than the body, redirects, Range support). Every
// request is recorded with its request line and headers, so tests can check what was sent.
// Unknown paths answer 404. Every connection is closed after one response.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_util.h"

namespace testutil {

struct HttpRequestRecord {
  std::string method;
  std::string target;   // path and query as sent
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;

  bool HasHeader(std::string_view name) const;
  // The first header of that name (any letter case), or empty text.
  std::string Header(std::string_view name) const;
  std::string Path() const;  // target without the query
};

struct HttpFixtureResponse {
  int status = 200;
  std::string body;
  // When non-zero the body is this many bytes of PatternBytes instead (never held in memory).
  uint64_t patternSize = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string location;  // sent as Location when not empty (set status to 3xx yourself)
  int delayBeforeHeadersMs = 0;
  int64_t stallAfterBytes = -1;  // body bytes sent before the stall
  int stallMs = 0;
  int64_t resetAfterBytes = -1;  // body bytes sent before the connection is reset
  uint64_t extraContentLength = 0;  // Content-Length claims this many bytes more than sent
  bool ranges = false;               // honour "Range: bytes=a-b" and "bytes=a-" with 206
};

// The generated body: byte i is PatternByte(i). Its period (251) does not divide any block
// size, so blocks written in the wrong order or twice show up in a comparison.
uint8_t PatternByte(uint64_t offset);
std::string PatternBytes(uint64_t offset, size_t count);

// A test certificate authority and two server certificates for 127.0.0.1 and localhost: one
// issued by the authority, one self-signed (untrusted). Made with the openssl command in a
// temporary folder.
class TestCertificates {
 public:
  TestCertificates();
  bool ok() const { return ok_; }
  std::string caFile() const { return dir_.file("ca.pem"); }
  std::string serverCert() const { return dir_.file("server.pem"); }
  std::string serverKey() const { return dir_.file("server.key"); }
  std::string untrustedCert() const { return dir_.file("untrusted.pem"); }
  std::string untrustedKey() const { return dir_.file("untrusted.key"); }

 private:
  TempDir dir_;
  bool ok_ = false;
};

class HttpFixtureServer {
 public:
  using Handler = std::function<HttpFixtureResponse(const HttpRequestRecord&)>;

  HttpFixtureServer();  // plain HTTP
  // HTTPS with this certificate chain and key.
  HttpFixtureServer(const std::string& certFile, const std::string& keyFile);
  ~HttpFixtureServer();
  HttpFixtureServer(const HttpFixtureServer&) = delete;
  HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:<port>" (or https) followed by path.
  std::string Url(std::string_view path) const;
  std::u16string WUrl(std::string_view path) const;

  void Serve(const std::string& path, HttpFixtureResponse response);
  void ServeBody(const std::string& path, std::string body, int status = 200);
  void Handle(const std::string& path, Handler handler);

  std::vector<HttpRequestRecord> Requests() const;
  std::vector<HttpRequestRecord> RequestsFor(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testutil
