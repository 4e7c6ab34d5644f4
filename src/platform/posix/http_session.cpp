// POSIX backend: this file may hold only POSIX code.
//
// The asynchronous HTTP layer over libcurl's multi interface.
//
// One worker thread owns the multi handle and every easy handle; the API only records what the
// caller asked for (under the engine lock) and wakes the worker. The worker runs the transfers,
// keeps a bounded amount of unread body per request (pausing the transfer above it), and
// delivers notifications one at a time from its own loop, never from inside a curl callback,
// so that a callback may call back into this API freely.
#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/http.h"
#include "platform/text.h"

// Common base of the three handle kinds handed out as HttpHandle. The kind is fixed at
// construction and checked by Engine::IsLive before any cast to a derived type. The virtual
// destructor lets HttpCloseHandle delete a connection through a base pointer.
struct platform::HttpHandleObject {
  enum class Kind { Session, Connection, Request };
  explicit HttpHandleObject(Kind k) : kind(k) {}
  virtual ~HttpHandleObject() = default;
  const Kind kind;
};

namespace platform {

namespace {

// Unread body a request may hold before its transfer waits for the caller. One receive of
// curl (kCurlBufferSize) may land on top of it.
constexpr size_t kHeldLimit = 256 * 1024;
// A large receive buffer is what lets one transfer keep up with the network on loopback.
constexpr long kCurlBufferSize = 128 * 1024;
// Default limits in milliseconds. Each new session takes them, and each request copies its
// session's values when it is opened.
constexpr uint32_t kDefaultConnectMs = 60000;
constexpr uint32_t kDefaultIdleMs = 30000;
// Hop limit passed to CURLOPT_MAXREDIRS. Exceeding it ends the transfer with
// CURLE_TOO_MANY_REDIRECTS, reported as kHttpErrorRedirectFailed.
constexpr long kMaxRedirects = 10;

// Holds the settings each request copies when it is opened, plus the status callback. DeliverOne
// reads the callback afresh for every notification.
struct SessionObject : HttpHandleObject {
  SessionObject() : HttpHandleObject(Kind::Session) {}
  std::string userAgent;
  HttpStatusCallback callback = nullptr;
  uint32_t connectMs = kDefaultConnectMs;
  uint32_t idleMs = kDefaultIdleMs;
  std::string caFile;
};

// Holds only the host and port that request URLs are built from. Creating it opens no network
// connection.
struct ConnectionObject : HttpHandleObject {
  ConnectionObject() : HttpHandleObject(Kind::Connection) {}
  SessionObject* session = nullptr;
  std::string host;
  uint16_t port = 0;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One GET download. Its fields fall into three groups by who may touch them: fixed at open; shared
// under Engine::mu between API callers and the worker; and owned by the worker alone. The curl
// callbacks also use the last group, since they run on the worker.
struct RequestObject : HttpHandleObject {
  RequestObject() : HttpHandleObject(Kind::Request) {}

  // Fixed when the request is opened.
  SessionObject* session = nullptr;
  std::string url;
  bool secure = false;
  uint32_t connectMs = kDefaultConnectMs;
  uint32_t idleMs = kDefaultIdleMs;
  std::string userAgent;
  std::string caFile;

  // Guarded by the engine lock.
  HeaderList requestHeaders;
  uintptr_t context = 0;
  // Set once by Engine::Send. Headers may be added only before it, and asks are accepted only
  // after it.
  bool sent = false;
  bool closing = false;
  // True while the worker runs a callback for this request outside the lock. Engine::Close waits
  // for it to drop.
  bool delivering = false;
  // Each of the three ask flags stands for one outstanding call. Ask refuses a new call while any
  // of them is set, and DeliverOne clears the flag when it answers.
  bool receiveRequested = false;
  bool availRequested = false;
  bool readRequested = false;
  void* readBuffer = nullptr;
  uint32_t readSize = 0;
  // Set together with statusCode, statusText, rawHeaders and responseHeaders. Once true, all four
  // hold the final response.
  bool headersFinal = false;
  // After one RequestError, no more notifications are delivered and every ask is refused.
  bool errorDelivered = false;
  int statusCode = 0;
  std::string statusText;
  std::string rawHeaders;
  HeaderList responseHeaders;
  bool connectedSeen = false;       // set by the worker under the lock
  bool connectedDelivered = false;
  bool sendCompleteDelivered = false;

  // The worker's own.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  bool inMulti = false;
  bool done = false;
  // Zero for a transfer that finished cleanly; otherwise one of the kHttpError codes.
  uint32_t doneError = 0;
  bool paused = false;
  // Unread body. The bytes from heldStart to the end wait for ReadData. Consumed bytes at the
  // front are dropped lazily by OnBody.
  std::vector<uint8_t> held;
  size_t heldStart = 0;
  // Tick of the last sign of progress, compared against idleMs by CheckIdle.
  uint32_t lastActivity = 0;
  // Worker-side mark that the final response has been published. Header lines arriving after it
  // are trailers and are ignored.
  bool finalSeen = false;
  // The work fields hold the response OnHeader is parsing. They are reset at each status line and
  // copied to the published fields only for the final response.
  int workStatus = 0;
  std::string workStatusText;
  std::string workRaw;
  HeaderList workHeaders;

  size_t HeldSize() const { return held.size() - heldStart; }
};

// Records the code for LastError and returns false, so each failure path fits in one statement.
bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

// ASCII case-insensitive equality, used for header names.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Strips spaces and tabs at both ends, and CR and LF at the end only, so a line split on LF also
// loses its trailing CR.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Characters that may not stand raw in a request target are sent percent-encoded; a '%' is
// left alone, since the caller may have encoded the target already.
std::string EncodeTarget(std::string_view target) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(target.size());
  for (unsigned char c : target) {
    // Control characters, space, every byte from 0x7F up (so each byte of a UTF-8 sequence) and
    // the listed punctuation become %XX. For example, "a b" becomes "a%20b".
    if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Folds curl result codes into this layer's error codes. Any code not listed becomes
// kHttpErrorInternal.
uint32_t MapCurlError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kHttpErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kHttpErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kHttpErrorTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return kHttpErrorSecureFailure;
    // A redirect to a scheme we refuse (https to http) surfaces as an unsupported protocol.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return kHttpErrorRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return kHttpErrorInvalidServerResponse;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kHttpErrorConnectionError;
    default:
      return kHttpErrorInternal;
  }
}

// Process-wide state of the HTTP layer: the handle registry, the request lists and the single
// worker thread that runs every transfer.
class Engine {
 public:
  static Engine& Get() {
    // Never destroyed: the session lives as long as the process, and the worker is stopped by
    // the exit handler instead.
    static Engine* engine = new Engine();
    return *engine;
  }

  std::mutex mu;
  std::condition_variable deliveryDone;
  // Every handle not yet closed. All lookups go through this set, so a closed or foreign pointer
  // is rejected before it is dereferenced.
  std::unordered_set<HttpHandleObject*> live;

  bool IsLive(HttpHandleObject* h, HttpHandleObject::Kind kind) {
    // Membership first: a closed handle may already be freed.
    return h != nullptr && live.count(h) != 0 && h->kind == kind;
  }

  bool Send(RequestObject* request);
  void Close(RequestObject* request);
  // Interrupts the worker's curl_multi_poll so it looks for new work at once.
  void Wake() { curl_multi_wakeup(multi_); }
  // Under mu. The worker looks for work again after every delivery, so asks made from a
  // callback need no wake-up (which costs a write to the wake-up socket).
  bool OnWorker() const { return std::this_thread::get_id() == workerId_; }

 private:
  Engine() {
    // Before any thread of ours exists: curl_global_init is not safe to run beside others.
    curl_global_init(CURL_GLOBAL_ALL);
    multi_ = curl_multi_init();
    // At exit, Shutdown stops the worker before the process is torn down.
    std::atexit([] { Get().Shutdown(); });
  }

  void Shutdown();
  void Run();
  bool StartTransfer(RequestObject* r);
  void FinishTransfer(RequestObject* r, uint32_t error);
  void FreeRequest(RequestObject* r);
  bool DeliverOne(RequestObject* r);
  void DeliverAll();
  bool UnpauseAll();
  void CheckIdle();

  static size_t OnHeader(char* data, size_t size, size_t count, void* user);
  static size_t OnBody(char* data, size_t size, size_t count, void* user);
  static int OnPrereq(void* user, char*, char*, int, int);

  CURLM* multi_ = nullptr;
  std::thread worker_;
  std::thread::id workerId_;
  // The worker starts on the first Send, so a process that never sends a request runs no extra
  // thread.
  bool started_ = false;
  bool shutdown_ = false;
  // Guarded by mu: every request sent and not yet freed, and the ones closed since the
  // worker last looked.
  std::vector<RequestObject*> requests_;
  std::vector<RequestObject*> closed_;
  // The worker's own view of requests_.
  std::vector<RequestObject*> active_;
};

// Hands a request to the worker. Fails after shutdown, for a handle that is not a live request, or
// for a request already sent.
bool Engine::Send(RequestObject* r) {
  std::lock_guard<std::mutex> guard(mu);
  if (shutdown_) return Fail(kHttpErrorOperationCancelled);
  if (!IsLive(r, HttpHandleObject::Kind::Request)) return Fail(kHttpErrorInvalidHandle);
  if (r->sent) return Fail(kHttpErrorIncorrectHandleState);
  r->sent = true;
  requests_.push_back(r);
  if (!started_) {
    started_ = true;
    worker_ = std::thread([this] { Run(); });
    workerId_ = worker_.get_id();
  }
  curl_multi_wakeup(multi_);
  return true;
}

// Once the request is erased from live, no API call can reach it again. An unsent request was
// never seen by the worker and is deleted here. A sent one is queued for the worker to free, since
// only the worker owns its curl handle.
void Engine::Close(RequestObject* r) {
  std::unique_lock<std::mutex> guard(mu);
  r->closing = true;
  live.erase(r);
  if (!r->sent) {
    guard.unlock();
    delete r;
    return;
  }
  // A callback that closes its own request runs on the worker with delivering set. Waiting there
  // would never end, so the worker skips the wait.
  if (std::this_thread::get_id() != workerId_) {
    deliveryDone.wait(guard, [r] { return !r->delivering; });
  }
  // Only now may the worker free it: handed over before the wait, the request could be freed
  // while this thread still looks at it.
  closed_.push_back(r);
  curl_multi_wakeup(multi_);
}

// Sets shutdown_ so Run returns at its next check, then waits for the worker. When exit is called
// from a callback on the worker itself, joining would wait on the current thread, so the thread is
// detached instead.
void Engine::Shutdown() {
  {
    std::lock_guard<std::mutex> guard(mu);
    shutdown_ = true;
    if (!started_) return;
  }
  curl_multi_wakeup(multi_);
  if (std::this_thread::get_id() == workerId_) {
    worker_.detach();
  } else if (worker_.joinable()) {
    worker_.join();
  }
}

// Each pass frees closed requests, adopts new ones and starts their transfers. It then delivers,
// resumes paused transfers, lets curl work, collects finished transfers, delivers again, enforces
// idle limits and waits. Only this thread touches curl handles and the worker-owned fields.
void Engine::Run() {
  for (;;) {
    std::vector<RequestObject*> toFree;
    {
      std::lock_guard<std::mutex> guard(mu);
      if (shutdown_) return;
      toFree.swap(closed_);
      // Closed requests are removed from requests_ under the lock so the adoption step below
      // cannot put them back into active_.
      for (RequestObject* r : toFree) {
        requests_.erase(std::remove(requests_.begin(), requests_.end(), r), requests_.end());
      }
    }
    // Freed outside the lock. No caller can reach these requests, because Close already removed
    // them from live.
    for (RequestObject* r : toFree) FreeRequest(r);
    {
      std::lock_guard<std::mutex> guard(mu);
      for (RequestObject* r : requests_) {
        if (std::find(active_.begin(), active_.end(), r) == active_.end()) active_.push_back(r);
      }
    }
    for (RequestObject* r : active_) {
      // A request whose easy handle could not be created or added finishes at once with an
      // internal error, which DeliverOne then reports.
      if (r->easy == nullptr && !r->done && !StartTransfer(r)) FinishTransfer(r, kHttpErrorInternal);
    }

    DeliverAll();
    UnpauseAll();
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    // Only completion messages matter. CURLINFO_PRIVATE returns the request that StartTransfer
    // stored with CURLOPT_PRIVATE.
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      RequestObject* r = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
      if (r != nullptr) {
        CURLcode result = msg->data.result;
        FinishTransfer(r, result == CURLE_OK ? 0 : MapCurlError(result));
      }
    }
    DeliverAll();
    CheckIdle();
    // Reads asked for from callbacks do not wake the poll, so a transfer that has room again
    // must not wait for it.
    const bool resumed = UnpauseAll();
    // Waits up to one second for socket activity or a wake-up. That timeout also bounds how late
    // CheckIdle notices a stalled transfer.
    curl_multi_poll(multi_, nullptr, 0, resumed ? 0 : 1000, nullptr);
  }
}

// Builds and registers the easy handle from the request's fixed fields and headers. It runs once
// per request, after Send, and headers can no longer change by then.
bool Engine::StartTransfer(RequestObject* r) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return false;
  r->easy = easy;
  for (const auto& [name, value] : r->requestHeaders) {
    r->headerList = curl_slist_append(r->headerList, (name + ": " + value).c_str());
  }
  curl_easy_setopt(easy, CURLOPT_PRIVATE, r);
  curl_easy_setopt(easy, CURLOPT_URL, r->url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // The URL goes out as BuildUrl made it, without dot-segment cleanup.
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, r->userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, r->headerList);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A secure request may follow redirects only to https; a plain one may follow either scheme. A
  // refused redirect ends as CURLE_UNSUPPORTED_PROTOCOL.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, r->secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r->connectMs));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlBufferSize);
  // Keeps curl from using signals, since every transfer runs on the worker thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!r->caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, r->caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, r);
  // The prerequest callback fires once a connection is ready and before the request is sent.
  // OnPrereq uses it to mark the request connected.
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Engine::OnPrereq);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, r);
  // On failure easy stays set while inMulti stays false. FreeRequest cleans up in either state.
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return false;
  r->inMulti = true;
  r->lastActivity = TickCount();
  return true;
}

// Marks a transfer done with a result. For an idle timeout curl is still running the transfer, so
// the easy handle is taken out of the multi handle here.
void Engine::FinishTransfer(RequestObject* r, uint32_t error) {
  if (r->inMulti) {
    curl_multi_remove_handle(multi_, r->easy);
    r->inMulti = false;
  }
  r->done = true;
  r->doneError = error;
  // If OnHeader never published a final response, whatever it parsed last is published, so
  // ReceiveResponse can still be answered.
  if (error == 0 && !r->finalSeen) {
    // A complete transfer always had a response; publish what there is.
    r->finalSeen = true;
    std::lock_guard<std::mutex> guard(mu);
    r->headersFinal = true;
    r->statusCode = r->workStatus;
    r->statusText = r->workStatusText;
    r->rawHeaders = r->workRaw + "\r\n";
    r->responseHeaders = r->workHeaders;
  }
}

// Removes the request from active_ and releases its curl handle, header list and the object
// itself.
void Engine::FreeRequest(RequestObject* r) {
  active_.erase(std::remove(active_.begin(), active_.end(), r), active_.end());
  if (r->inMulti) curl_multi_remove_handle(multi_, r->easy);
  if (r->easy != nullptr) curl_easy_cleanup(r->easy);
  if (r->headerList != nullptr) curl_slist_free_all(r->headerList);
  delete r;
}

// Repeats until a full pass delivers nothing, since any callback may make a new ask on its own
// request or on another.
void Engine::DeliverAll() {
  bool any = true;
  while (any) {
    any = false;
    // Requests closed meanwhile stay in active_ until the top of the loop frees them;
    // DeliverOne skips them.
    for (size_t i = 0; i < active_.size(); ++i) {
      while (DeliverOne(active_[i])) any = true;
    }
  }
}

// Delivers at most one notification for the request and reports whether it did. The choice and the
// state change happen under the lock; the callback runs without it, so it may call back into this
// API.
bool Engine::DeliverOne(RequestObject* r) {
  HttpNotification what;
  uint32_t count = 0;
  HttpAsyncResult error{};
  void* readBuffer = nullptr;
  uint32_t readSize = 0;
  HttpStatusCallback callback;
  uintptr_t context;
  {
    std::lock_guard<std::mutex> guard(mu);
    if (r->closing || r->errorDelivered) return false;
    bool failed = r->done && r->doneError != 0;
    // Checks run in this order: connected, then send complete, then a failure before send
    // complete, then the answer to the one outstanding ask.
    if (r->connectedSeen && !r->connectedDelivered) {
      r->connectedDelivered = true;
      what = HttpNotification::ConnectedToServer;
    } else if (r->connectedDelivered && !r->sendCompleteDelivered) {
      r->sendCompleteDelivered = true;
      what = HttpNotification::SendRequestComplete;
    } else if (!r->sendCompleteDelivered && failed) {
      error = {HttpApi::SendRequest, r->doneError};
      what = HttpNotification::RequestError;
    } else if (r->receiveRequested && r->headersFinal) {
      r->receiveRequested = false;
      what = HttpNotification::HeadersAvailable;
    } else if (r->receiveRequested && failed) {
      error = {HttpApi::ReceiveResponse, r->doneError};
      what = HttpNotification::RequestError;
    } else if (r->availRequested && (r->HeldSize() > 0 || r->done)) {
      r->availRequested = false;
      if (r->HeldSize() > 0 || !failed) {
        count = static_cast<uint32_t>(std::min<size_t>(r->HeldSize(), UINT32_MAX));
        what = HttpNotification::DataAvailable;
      } else {
        error = {HttpApi::QueryDataAvailable, r->doneError};
        what = HttpNotification::RequestError;
      }
    } else if (r->readRequested && (r->HeldSize() > 0 || r->done)) {
      r->readRequested = false;
      if (r->HeldSize() > 0 || !failed) {
        readBuffer = r->readBuffer;
        // The copy is capped at the caller's buffer. With 300000 bytes held and readSize 65536,
        // 65536 are copied and 234464 remain.
        readSize = static_cast<uint32_t>(std::min<size_t>(r->HeldSize(), r->readSize));
        what = HttpNotification::ReadComplete;
      } else {
        error = {HttpApi::ReadData, r->doneError};
        what = HttpNotification::RequestError;
      }
    } else {
      return false;
    }
    if (what == HttpNotification::RequestError) r->errorDelivered = true;
    // Set under the lock before it is released, so a Close on another thread waits until the
    // callback and the copy below have finished.
    r->delivering = true;
    callback = r->session->callback;
    context = r->context;
  }

  // held is read here without the lock because it belongs to the worker, and this runs on the
  // worker.
  if (what == HttpNotification::ReadComplete && readSize > 0) {
    // Copied while delivering, so a close from another thread waits until the copy is over.
    std::memcpy(readBuffer, r->held.data() + r->heldStart, readSize);
    r->heldStart += readSize;
    // Once every held byte is consumed, the buffer is emptied so its space is reused from the
    // start.
    if (r->heldStart == r->held.size()) {
      r->held.clear();
      r->heldStart = 0;
    }
  }
  if (callback != nullptr) {
    switch (what) {
      case HttpNotification::DataAvailable:
        callback(r, context, what, &count, sizeof count);
        break;
      case HttpNotification::ReadComplete:
        callback(r, context, what, readBuffer, readSize);
        break;
      case HttpNotification::RequestError:
        callback(r, context, what, &error, sizeof error);
        break;
      default:
        callback(r, context, what, nullptr, 0);
        break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(mu);
    r->delivering = false;
  }
  // Wakes any Close waiting for this request's delivery to end.
  deliveryDone.notify_all();
  return true;
}

// Resumes each paused transfer whose held body has dropped below kHeldLimit. It reports whether
// any resumed, so Run does not sleep in the poll.
bool Engine::UnpauseAll() {
  bool resumed = false;
  for (RequestObject* r : active_) {
    if (r->paused && r->inMulti && r->HeldSize() < kHeldLimit) {
      resumed = true;
      r->paused = false;
      r->lastActivity = TickCount();
      // May run OnBody at once, inside this call; it pauses again if the bytes do not fit.
      curl_easy_pause(r->easy, CURLPAUSE_CONT);
    }
  }
  return resumed;
}

// Ends with kHttpErrorTimeout any transfer that is connected, not paused, and silent for longer
// than its idle limit.
void Engine::CheckIdle() {
  const uint32_t now = TickCount();
  for (RequestObject* r : active_) {
    bool connected;
    {
      std::lock_guard<std::mutex> guard(mu);
      connected = r->connectedSeen;
    }
    // Connecting has its own limit, and time spent paused waits for the caller, not the server.
    if (r->inMulti && connected && !r->paused && now - r->lastActivity > r->idleMs) {
      FinishTransfer(r, kHttpErrorTimeout);
    }
  }
}

// Runs on the worker inside curl. It records activity and publishes connectedSeen under the lock
// for DeliverOne and CheckIdle.
int Engine::OnPrereq(void* user, char*, char*, int, int) {
  auto* r = static_cast<RequestObject*>(user);
  r->lastActivity = TickCount();
  std::lock_guard<std::mutex> guard(Get().mu);
  r->connectedSeen = true;
  return CURL_PREREQFUNC_OK;
}

// Called by curl once per header line of every response, including redirect hops and 1xx
// responses. It parses into the work fields and publishes the final response when its header block
// ends. Returning the full size tells curl the line was accepted.
size_t Engine::OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<RequestObject*>(user);
  const size_t bytes = size * count;
  r->lastActivity = TickCount();
  if (r->finalSeen) return bytes;  // trailers
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    // Every status line starts a new response (a redirect hop or an interim 1xx): only the
    // last one's headers reach the caller.
    r->workHeaders.clear();
    r->workRaw.assign(line);
    r->workRaw += "\r\n";
    size_t sp = line.find(' ');
    r->workStatus = 0;
    r->workStatusText.clear();
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      size_t sp2 = rest.find(' ');
      std::string_view code = rest.substr(0, sp2);
      // The digits after the first space form the code: "HTTP/1.1 404 Not Found" yields 404 and
      // "Not Found". A status line without a space keeps 0.
      for (char c : code) {
        if (c < '0' || c > '9') break;
        r->workStatus = r->workStatus * 10 + (c - '0');
      }
      if (sp2 != std::string_view::npos) r->workStatusText = Trim(rest.substr(sp2 + 1));
    }
    return bytes;
  }
  // A blank line ends one response's header block.
  if (line.empty()) {
    bool hasLocation = false;
    for (const auto& h : r->workHeaders) hasLocation |= EqualsNoCase(h.first, "Location");
    // A 3xx with a Location header is a hop that curl follows. A 3xx without one, like any status
    // of 200 or above, is final. A 1xx is never final.
    const bool redirect = r->workStatus >= 300 && r->workStatus < 400 && hasLocation;
    if (r->workStatus >= 200 && !redirect) {
      r->finalSeen = true;
      std::lock_guard<std::mutex> guard(Get().mu);
      r->headersFinal = true;
      r->statusCode = r->workStatus;
      r->statusText = r->workStatusText;
      r->rawHeaders = r->workRaw + "\r\n";
      r->responseHeaders = r->workHeaders;
    }
    return bytes;
  }
  // A line starting with a space or tab continues the previous header's value, joined to it with
  // one space.
  if ((line.front() == ' ' || line.front() == '\t') && !r->workHeaders.empty()) {
    r->workHeaders.back().second += ' ';
    r->workHeaders.back().second += Trim(line);
  } else {
    // A line without a colon is kept only in the raw header text.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      r->workHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                  std::string(Trim(line.substr(colon + 1))));
    }
  }
  r->workRaw.append(line);
  r->workRaw += "\r\n";
  return bytes;
}

// Called by curl with body bytes. When held has reached kHeldLimit, pausing tells curl to keep the
// bytes and offer them again on resume. Otherwise every byte is accepted, so held can grow up to
// one curl buffer past the limit.
size_t Engine::OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<RequestObject*>(user);
  const size_t bytes = size * count;
  if (r->HeldSize() >= kHeldLimit) {
    r->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Consumed bytes at the front are dropped only once they make up at least half the buffer, so
  // the shifting cost stays proportional to the bytes read.
  if (r->heldStart > 0 && r->heldStart >= r->held.size() / 2) {
    r->held.erase(r->held.begin(), r->held.begin() + static_cast<ptrdiff_t>(r->heldStart));
    r->heldStart = 0;
  }
  const auto* bytesIn = reinterpret_cast<const uint8_t*>(data);
  r->held.insert(r->held.end(), bytesIn, bytesIn + bytes);
  r->lastActivity = TickCount();
  return bytes;
}

std::string BuildUrl(const ConnectionObject* c, bool secure, std::string_view target) {
  std::string url = secure ? "https://" : "http://";
  const bool literalV6 = c->host.find(':') != std::string::npos;
  if (literalV6) url.push_back('[');
  url.append(c->host);
  if (literalV6) url.push_back(']');
  url.push_back(':');
  url.append(std::to_string(c->port));
  if (target.empty() || target.front() != '/') url += '/';
  url += EncodeTarget(target);
  return url;
}

// Returns the object only if it is live and of the given kind. The caller must hold engine.mu.
template <typename T>
T* Lookup(HttpHandle handle, HttpHandleObject::Kind kind) {
  Engine& engine = Engine::Get();
  return engine.IsLive(handle, kind) ? static_cast<T*>(static_cast<HttpHandleObject*>(handle))
                                     : nullptr;
}

}  // namespace

// The session stays in live until closed. Even after closing, the object itself is not freed (see
// HttpCloseHandle).
HttpHandle HttpOpenSession(std::u16string_view userAgent) {
  Engine& engine = Engine::Get();
  auto* session = new SessionObject();
  session->userAgent = ToUtf8(userAgent);
  std::lock_guard<std::mutex> guard(engine.mu);
  engine.live.insert(session);
  return session;
}

bool HttpSetStatusCallback(HttpHandle handle, HttpStatusCallback callback) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.mu);
  auto* session = Lookup<SessionObject>(handle, HttpHandleObject::Kind::Session);
  if (session == nullptr) return Fail(kHttpErrorInvalidHandle);
  session->callback = callback;
  return true;
}

// Zero leaves a limit unchanged. New values reach only requests opened afterwards, since each
// request copies them at open.
bool HttpSetTimeouts(HttpHandle handle, uint32_t connectMs, uint32_t idleMs) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.mu);
  auto* session = Lookup<SessionObject>(handle, HttpHandleObject::Kind::Session);
  if (session == nullptr) return Fail(kHttpErrorInvalidHandle);
  if (connectMs != 0) session->connectMs = connectMs;
  if (idleMs != 0) session->idleMs = idleMs;
  return true;
}

// An empty path keeps curl's default CA set, because StartTransfer sets CURLOPT_CAINFO only for a
// non-empty path.
bool HttpSetCertificateAuthorities(HttpHandle handle, std::u16string_view pemPath) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.mu);
  auto* session = Lookup<SessionObject>(handle, HttpHandleObject::Kind::Session);
  if (session == nullptr) return Fail(kHttpErrorInvalidHandle);
  session->caFile = ToUtf8(pemPath);
  return true;
}

// Records only the host and port. The host must be non-empty and the port non-zero.
HttpHandle HttpConnect(HttpHandle handle, std::u16string_view host, uint16_t port) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.mu);
  auto* session = Lookup<SessionObject>(handle, HttpHandleObject::Kind::Session);
  if (session == nullptr) {
    Fail(kHttpErrorInvalidHandle);
    return nullptr;
  }
  if (host.empty() || port == 0) {
    Fail(kHttpErrorInvalidParameter);
    return nullptr;
  }
  auto* connection = new ConnectionObject();
  connection->session = session;
  connection->host = ToUtf8(host);
  connection->port = port;
  engine.live.insert(connection);
  return connection;
}

// Copies everything the transfer needs from the session and connection, so closing the connection
// later does not affect the request. Only GET, or an empty verb, is accepted.
HttpHandle HttpOpenRequest(HttpHandle handle, std::u16string_view verb,
                           std::u16string_view target, uint32_t flags) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.mu);
  auto* connection = Lookup<ConnectionObject>(handle, HttpHandleObject::Kind::Connection);
  if (connection == nullptr) {
    Fail(kHttpErrorInvalidHandle);
    return nullptr;
  }
  // Downloads are all this layer does.
  if (!verb.empty() && verb != u"GET") {
    Fail(kHttpErrorInvalidParameter);
    return nullptr;
  }
  auto* request = new RequestObject();
  SessionObject* session = connection->session;
  request->session = session;
  request->secure = (flags & kHttpFlagSecure) != 0;
  // An empty target requests "/".
  request->url = BuildUrl(connection, request->secure, ToUtf8(target.empty() ? u"/" : target));
  request->connectMs = session->connectMs;
  request->idleMs = session->idleMs;
  request->userAgent = session->userAgent;
  request->caFile = session->caFile;
  engine.live.insert(request);
  return request;
}

// Parses "Name: value" lines separated by LF or CRLF, skipping blank lines. A line with no colon
// or an empty name fails the whole call before anything is added. With kHttpAddHeaderReplace,
// headers of the same name in any case are removed first; otherwise duplicates are kept.
bool HttpAddRequestHeaders(HttpHandle handle, std::u16string_view headers, uint32_t modifiers) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> guard(engine.mu);
  auto* request = Lookup<RequestObject>(handle, HttpHandleObject::Kind::Request);
  if (request == nullptr) return Fail(kHttpErrorInvalidHandle);
  if (request->sent) return Fail(kHttpErrorIncorrectHandleState);
  std::string text = ToUtf8(headers);
  HeaderList parsed;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(kHttpErrorInvalidParameter);
    parsed.emplace_back(std::string(Trim(line.substr(0, colon))),
                        std::string(Trim(line.substr(colon + 1))));
  }
  for (auto& header : parsed) {
    if ((modifiers & kHttpAddHeaderReplace) != 0) {
      auto& list = request->requestHeaders;
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const auto& h) { return EqualsNoCase(h.first, header.first); }),
                 list.end());
    }
    request->requestHeaders.push_back(std::move(header));
  }
  return true;
}

// The context stored here is passed to every callback for this request.
bool HttpSendRequest(HttpHandle handle, uintptr_t context) {
  Engine& engine = Engine::Get();
  RequestObject* request;
  {
    std::lock_guard<std::mutex> guard(engine.mu);
    request = Lookup<RequestObject>(handle, HttpHandleObject::Kind::Request);
    if (request == nullptr) return Fail(kHttpErrorInvalidHandle);
    request->context = context;
  }
  return engine.Send(request);
}

namespace {

// Records one asynchronous ask of the caller and wakes the worker to answer it.
template <typename Apply>
bool Ask(HttpHandle handle, Apply apply) {
  Engine& engine = Engine::Get();
  bool onWorker;
  {
    std::lock_guard<std::mutex> guard(engine.mu);
    auto* r = Lookup<RequestObject>(handle, HttpHandleObject::Kind::Request);
    if (r == nullptr) return Fail(kHttpErrorInvalidHandle);
    if (!r->sent || r->errorDelivered || r->receiveRequested || r->availRequested ||
        r->readRequested)
      return Fail(kHttpErrorIncorrectHandleState);
    if (!apply(r)) return false;
    onWorker = engine.OnWorker();
  }
  // An ask made from the worker, inside a callback, is seen by DeliverAll's next pass without a
  // wake-up.
  if (!onWorker) engine.Wake();
  return true;
}

}  // namespace

// Allowed only after SendRequestComplete was delivered. It is answered with HeadersAvailable or
// RequestError.
bool HttpReceiveResponse(HttpHandle handle) {
  return Ask(handle, [](RequestObject* r) {
    if (!r->sendCompleteDelivered) return Fail(kHttpErrorIncorrectHandleState);
    r->receiveRequested = true;
    return true;
  });
}

// Answered with DataAvailable carrying the held byte count, which is 0 at the end of the body.
bool HttpQueryDataAvailable(HttpHandle handle) {
  return Ask(handle, [](RequestObject* r) {
    if (!r->headersFinal) return Fail(kHttpErrorIncorrectHandleState);
    r->availRequested = true;
    return true;
  });
}

// The buffer must stay valid until ReadComplete arrives, since the worker copies into it during
// delivery.
bool HttpReadData(HttpHandle handle, void* buffer, uint32_t size) {
  if (buffer == nullptr && size != 0) return Fail(kHttpErrorInvalidParameter);
  return Ask(handle, [&](RequestObject* r) {
    if (!r->headersFinal) return Fail(kHttpErrorIncorrectHandleState);
    r->readRequested = true;
    r->readBuffer = buffer;
    r->readSize = size;
    return true;
  });
}

// Answers at once from the published final response, as NUL-terminated UTF-16. A named header is
// looked up case-insensitively, and the first match wins.
bool HttpQueryHeaders(HttpHandle handle, HttpQuery query, void* buffer, uint32_t* lengthInBytes) {
  if (lengthInBytes == nullptr) return Fail(kHttpErrorInvalidParameter);
  Engine& engine = Engine::Get();
  std::string value;
  {
    std::lock_guard<std::mutex> guard(engine.mu);
    auto* r = Lookup<RequestObject>(handle, HttpHandleObject::Kind::Request);
    if (r == nullptr) return Fail(kHttpErrorInvalidHandle);
    if (!r->headersFinal) return Fail(kHttpErrorIncorrectHandleState);
    const char* name = nullptr;
    switch (query) {
      case HttpQuery::RawHeadersCrlf: value = r->rawHeaders; break;
      case HttpQuery::StatusCode: value = std::to_string(r->statusCode); break;
      case HttpQuery::StatusText: value = r->statusText; break;
      case HttpQuery::AcceptRanges: name = "Accept-Ranges"; break;
      case HttpQuery::ContentType: name = "Content-Type"; break;
      case HttpQuery::LastModified: name = "Last-Modified"; break;
      case HttpQuery::ETag: name = "ETag"; break;
      case HttpQuery::ContentRange: name = "Content-Range"; break;
      case HttpQuery::ContentLength: name = "Content-Length"; break;
      default: return Fail(kHttpErrorInvalidParameter);
    }
    if (name != nullptr) {
      auto it = std::find_if(r->responseHeaders.begin(), r->responseHeaders.end(),
                             [&](const auto& h) { return EqualsNoCase(h.first, name); });
      if (it == r->responseHeaders.end()) return Fail(kHttpErrorHeaderNotFound);
      value = it->second;
    }
  }
  std::u16string wide = FromUtf8(value);
  // Counts bytes including the terminator: "200" needs 8. On success *lengthInBytes becomes 6, the
  // length without the terminator. A null or too-small buffer gets the needed size back with
  // InsufficientBuffer.
  const uint32_t needed = static_cast<uint32_t>((wide.size() + 1) * sizeof(char16_t));
  if (buffer == nullptr || *lengthInBytes < needed) {
    *lengthInBytes = needed;
    return Fail(kHttpErrorInsufficientBuffer);
  }
  std::memcpy(buffer, wide.c_str(), needed);
  *lengthInBytes = needed - sizeof(char16_t);
  return true;
}

// Sessions and connections leave live at once. Requests go through Engine::Close, which may wait
// for a callback in progress.
bool HttpCloseHandle(HttpHandle handle) {
  Engine& engine = Engine::Get();
  HttpHandleObject* object = handle;
  {
    std::lock_guard<std::mutex> guard(engine.mu);
    if (object == nullptr || engine.live.count(object) == 0) return Fail(kHttpErrorInvalidHandle);
    if (object->kind != HttpHandleObject::Kind::Request) {
      engine.live.erase(object);
      // Sessions are kept: requests opened under one still read its callback. Connections
      // hand everything they know to their requests when these are opened.
      if (object->kind == HttpHandleObject::Kind::Connection) delete object;
      return true;
    }
  }
  engine.Close(static_cast<RequestObject*>(object));
  return true;
}

}  // namespace platform
