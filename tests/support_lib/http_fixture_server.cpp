/*
 * Implements the test HTTP(S) server. Start binds a loopback socket on a system-chosen port and
 * runs an accept thread, which hands each connection to its own worker thread. A worker optionally
 * completes a TLS handshake, reads the request head, logs it, looks up the handler by path and
 * writes one response, applying the fault options while it streams the body. The mutex mu guards
 * routes, log, workers, clients and stopping. Stop sets stopping, shuts down every open client and
 * the listener so blocked calls return, then joins the acceptor and all workers.
 */
#include "http_fixture_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace testutil {

namespace {

// The pattern repeats every 251 bytes, so any body offset reduces to a phase modulo this period.
constexpr uint64_t kPatternPeriod = 251;
// Largest piece of body handed to one Send, and also the length that is always available from any
// phase in the pattern table.
constexpr size_t kChunk = 64 * 1024;

// kChunk bytes of the pattern starting at every phase, so any offset is one pointer away.
const std::string& PatternTable() {
  // A length of kChunk + 251 leaves kChunk bytes after every phase: phase 250 reads up to byte
  // 65786 of the 65787-byte table.
  static const std::string table = PatternBytes(0, kChunk + kPatternPeriod);
  return table;
}

// The unsigned char cast keeps tolower defined for bytes above 127.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces and tabs at both ends and a trailing CR; it is used on header names and values
// split at the first colon.
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Returns the raw std::system result, so 0 means the command ran and exited with status 0; all
// output is discarded.
int RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

// Computes (offset mod 251) * 7 + 1, truncated to 8 bits. For example, offset 40 gives 281, stored
// as 25, and offset 251 wraps back to 1.
uint8_t PatternByte(uint64_t offset) { return static_cast<uint8_t>((offset % kPatternPeriod) * 7 + 1); }

std::string PatternBytes(uint64_t offset, size_t count) {
  std::string out(count, '\0');
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(PatternByte(offset + i));
  return out;
}

bool HttpRequestRecord::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

std::string HttpRequestRecord::Header(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualsNoCase(h.first, name)) return h.second;
  }
  return {};
}

// With no '?', find returns npos and substr keeps the whole target.
std::string HttpRequestRecord::Path() const { return target.substr(0, target.find('?')); }

// Runs four openssl commands in order: the self-signed CA, the server key and signing request, the
// CA-signed server certificate with the extension file, and an independent self-signed
// certificate. All use P-256 keys without a passphrase and last two days. The && chain stops at
// the first failure, and ok_ is true only if all four succeeded.
TestCertificates::TestCertificates() {
  const std::string d = dir_.path();
  const std::string ext = dir_.file("server.ext");
  WriteFileBytes(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  ok_ = RunQuiet("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + d +
                 "/ca.pem -days 2 -subj /CN=VelorinTestCA"
                 " -addext basicConstraints=critical,CA:TRUE"
                 " -addext keyUsage=critical,keyCertSign,cRLSign") == 0 &&
        RunQuiet("openssl req" + ec + " -keyout " + d + "/server.key -out " + d +
                 "/server.csr -subj /CN=127.0.0.1") == 0 &&
        RunQuiet("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
                 "/ca.key -CAcreateserial -days 2 -extfile " + ext + " -out " + d +
                 "/server.pem") == 0 &&
        RunQuiet("openssl req -x509" + ec + " -keyout " + d + "/untrusted.key -out " + d +
                 "/untrusted.pem -days 2 -subj /CN=127.0.0.1"
                 " -addext subjectAltName=IP:127.0.0.1,DNS:localhost") == 0;
}

struct HttpFixtureServer::Impl {
  int listenFd = -1;
  uint16_t port = 0;
  SSL_CTX* tls = nullptr;
  std::thread acceptor;

  mutable std::mutex mu;
  std::condition_variable stopped;
  // Set once by Stop, and read under mu by AcceptLoop and Pause.
  bool stopping = false;
  std::map<std::string, Handler> routes;
  std::vector<HttpRequestRecord> log;
  std::vector<std::thread> workers;
  // Descriptors of connections still being served, so that Stop can shut them down; Finish removes
  // each one.
  std::vector<int> clients;

  void Start() {
    // Ignoring SIGPIPE makes a write to a closed peer fail with an error instead of ending the
    // process; the TLS path writes through OpenSSL rather than through send with MSG_NOSIGNAL.
    signal(SIGPIPE, SIG_IGN);
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back.
    addr.sin_port = 0;
    bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listenFd, 64);
    socklen_t len = sizeof addr;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    acceptor = std::thread([this] { AcceptLoop(); });
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> guard(mu);
      stopping = true;
      // Shutting down the client sockets makes workers that are blocked in recv or send return at
      // once.
      for (int fd : clients) shutdown(fd, SHUT_RDWR);
    }
    stopped.notify_all();
    // Shutting down the listener wakes the blocked accept so that AcceptLoop sees stopping and
    // exits; the descriptor is closed only after the join.
    shutdown(listenFd, SHUT_RDWR);
    acceptor.join();
    close(listenFd);
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> guard(mu);
      // The workers are swapped out under the lock and joined without it, because each worker
      // takes mu in Finish. AcceptLoop has already exited, so no new workers can appear.
      threads.swap(workers);
    }
    for (auto& t : threads) t.join();
    if (tls != nullptr) SSL_CTX_free(tls);
  }

  // Sleeps unless the server is being stopped; false when it is.
  bool Pause(int ms) {
    std::unique_lock<std::mutex> guard(mu);
    // wait_for with a predicate returns true when stopping became true, so the result is true only
    // if the whole delay passed; notify_all in Stop ends the wait early.
    return !stopped.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  void AcceptLoop() {
    for (;;) {
      // accept runs without the lock, which lets Stop take mu while accept is blocked.
      int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard<std::mutex> guard(mu);
      if (stopping) {
        if (fd >= 0) close(fd);
        return;
      }
      if (fd < 0) continue;
      clients.push_back(fd);
      // The descriptor is registered and its thread created in the same locked step, so Stop
      // cannot miss a connection.
      workers.emplace_back([this, fd] { Serve(fd); });
    }
  }

  struct Conn {
    int fd;
    SSL* ssl;
    bool Send(const char* data, size_t size) {
      while (size > 0) {
        // SSL_write takes an int length, so each call is capped at 1 GiB. Either path may write
        // less than asked, and the loop advances by what was written.
        long n = ssl != nullptr ? SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 30)))
                                : send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
      }
      return true;
    }
    long Recv(char* data, size_t size) {
      return ssl != nullptr ? SSL_read(ssl, data, static_cast<int>(size)) : recv(fd, data, size, 0);
    }
  };

  void Serve(int fd) {
    int one = 1;
    // Disabling Nagle's algorithm sends small header writes without waiting.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Conn conn{fd, nullptr};
    if (tls != nullptr) {
      conn.ssl = SSL_new(tls);
      SSL_set_fd(conn.ssl, fd);
      // A failed handshake ends with a reset and nothing is logged.
      if (SSL_accept(conn.ssl) != 1) {
        Finish(conn, false);
        return;
      }
    }
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the head, or until 64 KiB; any bytes after the head are
    // read but not used.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      long n = conn.Recv(buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) {
      Finish(conn, false);
      return;
    }
    HttpRequestRecord request;
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' ');
    // rfind locates the space before the version, so a target containing spaces stays whole. With
    // only one space, sp2 equals sp1, and target and version stay empty.
    size_t sp2 = requestLine.rfind(' ');
    request.method = requestLine.substr(0, sp1);
    if (sp1 != std::string::npos && sp2 > sp1) {
      request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
      request.version = requestLine.substr(sp2 + 1);
    }
    // Walks the header lines between the request line and the blank line; a line without a colon
    // is dropped.
    for (size_t pos = lineEnd + 2; pos < end;) {
      size_t next = head.find("\r\n", pos);
      std::string line = head.substr(pos, next - pos);
      pos = next + 2;
      size_t colon = line.find(':');
      if (colon != std::string::npos)
        request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    Handler handler;
    {
      std::lock_guard<std::mutex> guard(mu);
      log.push_back(request);
      // Routes match on the path without the query. The handler is copied out so that it runs
      // without holding mu.
      auto it = routes.find(request.Path());
      if (it != routes.end()) handler = it->second;
    }
    HttpFixtureResponse response;
    if (handler) {
      response = handler(request);
    } else {
      response.status = 404;
      response.body = "not found";
    }
    Finish(conn, Respond(conn, request, response));
  }

  // false when the connection is to be reset rather than closed.
  bool Respond(Conn& conn, const HttpRequestRecord& request, const HttpFixtureResponse& r) {
    // A stop during the delay closes the connection without sending anything.
    if (r.delayBeforeHeadersMs > 0 && !Pause(r.delayBeforeHeadersMs)) return true;
    uint64_t size = r.patternSize != 0 ? r.patternSize : r.body.size();
    uint64_t first = 0;
    uint64_t count = size;
    int status = r.status;
    std::string extra;
    // A Range header is honoured only for 200 responses with ranges enabled; any other status
    // sends the full body.
    if (r.ranges && status == 200 && request.HasHeader("Range")) {
      std::string range = request.Header("Range");
      // b defaults to the last byte for an open range such as bytes=100-, and an end past the body
      // is clamped to size-1. A suffix range like bytes=-500 has its dash at 0 and gets 416, as
      // does any start at or past the size, which covers every range on an empty body. For
      // example, size 1000 with bytes=100-199 gives 206, count 100 and Content-Range bytes
      // 100-199/1000.
      unsigned long long a = 0, b = size - 1;
      bool valid = range.rfind("bytes=", 0) == 0;
      if (valid) {
        std::string bounds = range.substr(6);
        size_t dash = bounds.find('-');
        valid = dash != std::string::npos && dash > 0;
        if (valid) {
          a = std::strtoull(bounds.substr(0, dash).c_str(), nullptr, 10);
          if (dash + 1 < bounds.size()) b = std::min<unsigned long long>(std::strtoull(bounds.c_str() + dash + 1, nullptr, 10), size - 1);
          valid = a < size && a <= b;
        }
      }
      if (valid) {
        status = 206;
        first = a;
        count = b - a + 1;
        extra = "Content-Range: bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                std::to_string(size) + "\r\n";
      } else {
        status = 416;
        count = 0;
      }
    }
    std::string headers = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    // extraContentLength is added to the bytes actually sent, so the client expects data that
    // never arrives before the close.
    headers += "Content-Length: " + std::to_string(count + r.extraContentLength) + "\r\n";
    headers += "Connection: close\r\n";
    if (r.ranges) headers += "Accept-Ranges: bytes\r\n";
    if (!r.location.empty()) headers += "Location: " + r.location + "\r\n";
    for (const auto& [name, value] : r.headers) headers += name + ": " + value + "\r\n";
    headers += extra + "\r\n";
    // A failed write ends the response with a graceful close.
    if (!conn.Send(headers.data(), headers.size())) return true;

    uint64_t sent = 0;
    bool stalled = false;
    // Each pass sends up to the nearest limit: the stall point (only before the first stall), the
    // reset point, or the end. For example, with count 1000, stallAfterBytes 300 and
    // resetAfterBytes 700, it sends 300 bytes, pauses stallMs, sends up to 700 and returns false.
    while (sent < count) {
      uint64_t limit = count;
      if (r.stallAfterBytes >= 0 && !stalled) limit = std::min<uint64_t>(limit, r.stallAfterBytes);
      if (r.resetAfterBytes >= 0) limit = std::min<uint64_t>(limit, r.resetAfterBytes);
      if (sent == limit) {
        // Reaching the reset point ends with a reset. Reaching the stall point pauses once and
        // then lifts that limit.
        if (r.resetAfterBytes >= 0 && sent == static_cast<uint64_t>(r.resetAfterBytes)) return false;
        stalled = true;
        if (!Pause(r.stallMs)) return true;
        continue;
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(limit - sent, kChunk));
      const char* data = r.patternSize != 0
                             ? PatternTable().data() + (first + sent) % kPatternPeriod
                             : r.body.data() + first + sent;
      if (!conn.Send(data, n)) return true;
      sent += n;
    }
    // A reset point equal to the count still resets after the last byte; a point beyond the count
    // is never reached, and the close is graceful.
    if (r.resetAfterBytes >= 0 && sent == static_cast<uint64_t>(r.resetAfterBytes)) return false;
    return true;
  }

  // Removing the descriptor from clients before closing it keeps Stop from shutting down a
  // descriptor number that may since have been reused.
  void Finish(Conn& conn, bool graceful) {
    {
      std::lock_guard<std::mutex> guard(mu);
      clients.erase(std::remove(clients.begin(), clients.end(), conn.fd), clients.end());
    }
    if (!graceful) {
      // A zero linger turns the close into a reset.
      linger hard{1, 0};
      setsockopt(conn.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else if (conn.ssl != nullptr) {
      // Sends the TLS close notification before the TCP write side is shut.
      SSL_shutdown(conn.ssl);
    }
    if (conn.ssl != nullptr) SSL_free(conn.ssl);
    if (graceful) {
      // Let the client read everything before the socket goes away.
      shutdown(conn.fd, SHUT_WR);
      char sink[512];
      pollfd p{conn.fd, POLLIN, 0};
      // Unread incoming data at close would make the kernel send a reset, so input is drained
      // until the peer closes or stays silent for 2 s.
      while (poll(&p, 1, 2000) > 0 && recv(conn.fd, sink, sizeof sink, 0) > 0) {
      }
    }
    close(conn.fd);
  }
};

HttpFixtureServer::HttpFixtureServer() : impl_(std::make_unique<Impl>()) { impl_->Start(); }

HttpFixtureServer::HttpFixtureServer(const std::string& certFile, const std::string& keyFile)
    : impl_(std::make_unique<Impl>()) {
  // The TLS context is set before Start, so every worker sees it.
  impl_->tls = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_chain_file(impl_->tls, certFile.c_str());
  SSL_CTX_use_PrivateKey_file(impl_->tls, keyFile.c_str(), SSL_FILETYPE_PEM);
  impl_->Start();
}

// Stop joins all threads before impl_ is destroyed.
HttpFixtureServer::~HttpFixtureServer() { impl_->Stop(); }

uint16_t HttpFixtureServer::port() const { return impl_->port; }

std::string HttpFixtureServer::Url(std::string_view path) const {
  return std::string(impl_->tls != nullptr ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(impl_->port) + std::string(path);
}

std::u16string HttpFixtureServer::WUrl(std::string_view path) const { return Wide(Url(path)); }

void HttpFixtureServer::Serve(const std::string& path, HttpFixtureResponse response) {
  // The response is captured by value, so every request gets a copy of the same response.
  Handle(path, [response](const HttpRequestRecord&) { return response; });
}

void HttpFixtureServer::ServeBody(const std::string& path, std::string body, int status) {
  HttpFixtureResponse response;
  response.status = status;
  response.body = std::move(body);
  Serve(path, std::move(response));
}

void HttpFixtureServer::Handle(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> guard(impl_->mu);
  // Routes can be replaced while the server runs; a request uses whatever handler was registered
  // when its head was read.
  impl_->routes[path] = std::move(handler);
}

std::vector<HttpRequestRecord> HttpFixtureServer::Requests() const {
  std::lock_guard<std::mutex> guard(impl_->mu);
  // Returns a copy taken under the lock, which stays stable while workers keep logging.
  return impl_->log;
}

std::vector<HttpRequestRecord> HttpFixtureServer::RequestsFor(std::string_view path) const {
  std::vector<HttpRequestRecord> out;
  for (auto& r : Requests()) {
    // Matching on Path ignores any query string.
    if (r.Path() == path) out.push_back(r);
  }
  return out;
}

}  // namespace testutil
