/*
 * Runs one asynchronous HTTP GET and reports it to its context's owner. DownloadFile opens a
 * connection and a request, adds any Range header and sends. From then on the status callback,
 * holding the object's mutex, moves the request forward: it receives the response, copies the
 * headers into the context's response record, and then alternates between asking for available
 * data and reading it until none is left. Bytes the owner does not take collect in a fixed buffer,
 * which is flushed when full, at a range's end or at the end of the data. Notify relays each
 * event, stops the download after terminal events and returns the object to Idle on Stopped.
 */
#include "download/http_file_download.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "support/format.h"
#include "support/log_file.h"
#include "support/mutex_lock.h"

namespace {

// The destructor overwrites the live value with kDeadSignature, so a callback whose context points
// at a destroyed object still holding that memory is refused.
constexpr uint32_t kLiveSignature = 0x464C4456;  // set while the object is alive
constexpr uint32_t kDeadSignature = 0xDEADF11E;

std::atomic<int32_t> g_lastTaskId{0};

// Task numbers increase across all downloaders, and 0 means failure to callers. The atomic counter
// wraps, going from 2147483647 to -2147483648 and later from -1 to 0, so 0 is skipped and the next
// number is taken.
int32_t NextTaskId() {
  for (;;) {
    int32_t id = g_lastTaskId.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id != 0) return id;
  }
}

// The layer's error code after a failed call, never 0 so that it cannot pass for success.
uint32_t LastHttpError() {
  uint32_t code = platform::LastError();
  return code != 0 ? code : platform::kErrorGeneralFailure;
}

}  // namespace

CHttpFileDownload::CHttpFileDownload() : m_nSignature(kLiveSignature) {}

CHttpFileDownload::~CHttpFileDownload() {
  {
    // Taking the lock waits out a callback in progress; marking the download as stopping
    // lets one that starts meanwhile give up instead of waiting for the lock we hold while
    // the handles are closed.
    CMutexLock lock(m_hLock.get());
    SetState(Stopping);
    if (m_hRequest != nullptr) platform::HttpCloseHandle(m_hRequest);
    if (m_hConnection != nullptr) platform::HttpCloseHandle(m_hConnection);
    m_hRequest = nullptr;
    m_hConnection = nullptr;
    // Written last and still under the lock, so a callback that reads the signature after this
    // point refuses the object.
    m_nSignature = kDeadSignature;
  }
  // The mutex is destroyed only after the scope above has released it.
  m_hLock.reset();
  m_buffer.Free();
}

// m_stateMirror is the copy LockForCallback reads without the lock. Every state change goes
// through here, and the release store pairs with that acquire load.
void CHttpFileDownload::SetState(int32_t state) {
  m_nState = state;
  m_stateMirror.store(state, std::memory_order_release);
}

// Returns every per-download field to its starting value and the state to Idle, while the session,
// lock and buffer are kept. It runs under the lock, from Initialize and at the start of each
// DownloadFile.
void CHttpFileDownload::ResetDownloadFields() {
  if (m_hRequest != nullptr || m_hConnection != nullptr) {
    // Handles left by a start that failed half-way.
    SetState(Stopping);
    if (m_hRequest != nullptr) platform::HttpCloseHandle(m_hRequest);
    if (m_hConnection != nullptr) platform::HttpCloseHandle(m_hConnection);
  }
  m_hRequest = nullptr;
  m_hConnection = nullptr;
  m_pContext = nullptr;
  m_strUrl.clear();
  m_nRangeStart = 0;
  m_nRangeLength = 0;
  m_nTaskId = 0;
  SetState(Idle);
  m_nTotalReceived = 0;
  m_nBufferFill = 0;
  m_pReadPosition = nullptr;
  m_strHost.clear();
  m_nPort = 0;
  m_strPath.clear();
  m_bSecure = false;
}

// Creates the mutex on the first call and reuses it afterwards, sizes the buffer to kBufferSize,
// remembers the session that every connection is opened on, and clears the download fields.
// Returns 1, or 0 when the mutex or the buffer cannot be had.
int32_t CHttpFileDownload::Initialize(platform::HttpHandle session) {
  if (!m_hLock) {
    m_hLock.reset(new (std::nothrow) platform::Mutex());
    if (!m_hLock) return 0;
  }
  CMutexLock lock(m_hLock.get());
  // A second call resizes the existing buffer instead of allocating a new one.
  const bool buffered = m_buffer.data() == nullptr ? m_buffer.Allocate(kBufferSize)
                                                   : m_buffer.ReAllocate(kBufferSize, false);
  if (!buffered) return 0;
  m_hSession = session;
  ResetDownloadFields();
  return 1;
}

// Starts only from Idle and only with a context. On success the state is Downloading and the new
// task number is returned; any failure returns 0. A failed start leaves its handles in the fields
// and the state at Idle, and the next DownloadFile or the destructor closes them.
int32_t CHttpFileDownload::DownloadFile(const std::u16string& url, CHttpIOContext* context) {
  try {
    CMutexLock lock(m_hLock.get());
    // Without a context there is no response record to fill in.
    if (!lock.IsLocked() || m_nState != Idle || context == nullptr) return 0;
    ResetDownloadFields();
    m_strUrl = url;
    m_pContext = context;
    // A range is used only when it is requested and is not 0-0. For example, rangeStart 100 and
    // rangeEnd 199 give start 100 and length 100. A rangeEnd not above rangeStart, such as 100-100
    // or 500-0, gives length 0, which StartRequest sends as an open range.
    if (context->request.useRange &&
        (context->request.rangeStart != 0 || context->request.rangeEnd != 0)) {
      m_nRangeStart = context->request.rangeStart;
      m_nRangeLength = context->request.rangeEnd > context->request.rangeStart
                           ? context->request.rangeEnd - context->request.rangeStart + 1
                           : 0;
    }
    m_nTaskId = NextTaskId();
    if (StartRequest() != 0) return 0;
    // Callbacks raised by the send wait for the lock held here, so by the time they get it they
    // find Downloading.
    SetState(Downloading);
    return m_nTaskId;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CHttpFileDownload::DownloadFile");
    return 0;
  }
}

// Returns 0 once the request is sent, or the non-zero error code of the first step that failed;
// handles opened before a failure stay in the fields.
uint32_t CHttpFileDownload::StartRequest() {
  platform::HttpUrlParts parts;
  if (!platform::HttpCrackUrl(m_strUrl, &parts)) return LastHttpError();
  m_strHost = parts.host;
  m_nPort = parts.port;
  // The query goes with the path: the update-check service reads its values from it.
  m_strPath = parts.path + parts.query;
  m_bSecure = parts.secure;

  m_hConnection = platform::HttpConnect(m_hSession, m_strHost, m_nPort);
  if (m_hConnection == nullptr) return LastHttpError();
  // An https URL is fetched over TLS with the server's certificate checked; plain HTTP to
  // port 443 could never reach a real server and would expose the update to the path.
  m_hRequest = platform::HttpOpenRequest(m_hConnection, u"GET", m_strPath,
                                         m_bSecure ? platform::kHttpFlagSecure : 0);
  if (m_hRequest == nullptr) return LastHttpError();

  std::u16string range;
  // With start 0 and length 0 no header is sent. Length 0 gives an open range such as
  // "bytes=500-". Otherwise the last byte is start plus length minus one, so start 100 with length
  // 100 gives "bytes=100-199".
  if (m_nRangeStart == 0 && m_nRangeLength == 0) {
    // no header
  } else if (m_nRangeLength == 0) {
    range = Format(u"Range: bytes=%u-\r\n", m_nRangeStart);
  } else {
    range = Format(u"Range: bytes=%u-%u\r\n", m_nRangeStart, m_nRangeStart + m_nRangeLength - 1);
  }
  if (!range.empty() &&
      !platform::HttpAddRequestHeaders(
          m_hRequest, range, platform::kHttpAddHeaderAdd | platform::kHttpAddHeaderReplace)) {
    return LastHttpError();
  }
  // The object's address travels as the context value that the layer hands back to
  // WinHttpStatusCallBack.
  if (!platform::HttpSendRequest(m_hRequest, reinterpret_cast<uintptr_t>(this))) {
    return LastHttpError();
  }
  return 0;
}

// Acts only while Downloading: it closes both handles under the lock and reports Stopped, whose
// handling in Notify sets Idle. A second call, or a call from Notify after the owner already
// stopped, returns 0 without doing anything.
int32_t CHttpFileDownload::StopDownload() {
  try {
    CMutexLock lock(m_hLock.get());
    if (!lock.IsLocked() || m_nState != Downloading) return 0;
    SetState(Stopping);
    if (m_hRequest != nullptr) platform::HttpCloseHandle(m_hRequest);
    m_hRequest = nullptr;
    if (m_hConnection != nullptr) platform::HttpCloseHandle(m_hConnection);
    m_hConnection = nullptr;
    Notify(Stopped, nullptr, 0);
    return 0;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CHttpFileDownload::StopDownload");
    return 0;
  }
}

int32_t CHttpFileDownload::GetTaskId() {
  CMutexLock lock(m_hLock.get());
  return m_nTaskId;
}

// Waits only a bounded time for the lock and answers Busy when it cannot get it, so a caller
// polling the state is not held up by a long callback. Before Initialize there is no lock, and the
// state is read directly.
int32_t CHttpFileDownload::GetState() {
  if (!m_hLock) return m_nState;
  CMutexLock lock(m_hLock.get(), 1000);
  if (!lock.IsLocked()) return Busy;
  return m_nState;
}

std::u16string CHttpFileDownload::GetUrl() {
  CMutexLock lock(m_hLock.get());
  return m_strUrl;
}

void CHttpFileDownload::GetRange(uint32_t* rangeStart, uint32_t* rangeLength) {
  CMutexLock lock(m_hLock.get());
  if (rangeStart != nullptr) *rangeStart = m_nRangeStart;
  if (rangeLength != nullptr) *rangeLength = m_nRangeLength;
}

// Polls the mutex in short waits instead of blocking. While the destructor, StopDownload or a
// reset holds the lock to close handles, a callback of those handles then sees Stopping in the
// lock-free mirror and returns false.
bool CHttpFileDownload::LockForCallback() {
  for (;;) {
    if (m_hLock->Wait(10) == platform::kWaitObject0) return true;
    if (m_stateMirror.load(std::memory_order_acquire) == Stopping) return false;
  }
}

void CHttpFileDownload::WinHttpStatusCallBack(platform::HttpHandle handle, uintptr_t context,
                                              platform::HttpNotification status, void* info,
                                              uint32_t infoLength) {
  if (context == 0) return;
  auto* self = reinterpret_cast<CHttpFileDownload*>(context);
  try {
    // The signature is checked before the lock is touched, so a context for a destroyed object is
    // refused.
    if (self->m_nSignature != kLiveSignature || !self->m_hLock) {
      theLog.WriteLine(CLogFile::kError, u"The parameter of context of WinHttpStatusCallBack is invalid");
      return;
    }
    if (!self->LockForCallback()) return;
    // Releases the mutex taken by LockForCallback on every path out, including an exception caught
    // below.
    struct Unlock {
      platform::Mutex* mutex;
      ~Unlock() { mutex->Release(); }
    } unlock{self->m_hLock.get()};
    // A notification of a request that is no longer ours (or arriving while stopping or idle)
    // is dropped.
    if (self->m_nState != Downloading || handle != self->m_hRequest) return;
    self->HandleStatus(status, info, infoLength);
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CHttpFileDownload::WinHttpStatusCallBack");
  }
}

// Each notification moves the request one step. A step that calls the layer then waits for the
// next notification, or, if the call fails, reports CallFailed, which stops the download.
void CHttpFileDownload::HandleStatus(platform::HttpNotification status, void* info,
                                     uint32_t infoLength) {
  using platform::HttpNotification;
  switch (status) {
    case HttpNotification::ConnectedToServer:
      Notify(Connected, nullptr, 0);
      break;

    case HttpNotification::SendRequestComplete:
      if (!platform::HttpReceiveResponse(m_hRequest)) Notify(CallFailed, nullptr, LastHttpError());
      break;

    case HttpNotification::HeadersAvailable: {
      uint32_t error = QueryResponseHeaders();
      if (error != 0) {
        Notify(CallFailed, nullptr, error);
        break;
      }
      // A zero answer rejects the response, and Notify has already stopped the download.
      if (Notify(HeadersReceived, &m_pContext->response, 0) == 0) break;
      // The owner may have stopped the download from inside its handler.
      if (m_nState != Downloading) break;
      if (!platform::HttpQueryDataAvailable(m_hRequest)) Notify(CallFailed, nullptr, LastHttpError());
      break;
    }

    case HttpNotification::DataAvailable: {
      uint32_t available = 0;
      // A missing or short info leaves available at 0, which is taken as the end of the data.
      if (info != nullptr && infoLength >= sizeof available) std::memcpy(&available, info, sizeof available);
      uint8_t* const buffer = m_buffer.data();
      if (available == 0) {
        if (m_nBufferFill > 0) {
          Notify(FlushData, buffer, m_nBufferFill);
          m_nBufferFill = 0;
        }
        // The owner may stop the download while handling the flush, and then no Completed follows.
        if (m_nState == Downloading) Notify(Completed, nullptr, 0);
        break;
      }
      m_pReadPosition = buffer + m_nBufferFill;
      // Reads at buffer plus fill and never more than the free room, so kept bytes are not
      // overwritten. The buffer is never full here, because ReadComplete flushes it as soon as it
      // fills.
      const uint32_t toRead = std::min(available, kBufferSize - m_nBufferFill);
      if (!platform::HttpReadData(m_hRequest, m_pReadPosition, toRead))
        Notify(CallFailed, nullptr, LastHttpError());
      break;
    }

    case HttpNotification::ReadComplete: {
      // infoLength is the number of bytes just read into m_pReadPosition. A non-zero DataRead
      // answer means the owner took them; otherwise they join the kept bytes.
      const uint32_t bytesRead = infoLength;
      m_nTotalReceived += bytesRead;
      if (Notify(DataRead, m_pReadPosition, bytesRead) == 0) m_nBufferFill += bytesRead;
      if (m_nState != Downloading) break;
      // Flushes when the buffer is full or the whole requested range has arrived; with a range
      // length of 100, the flush comes once the total reaches exactly 100.
      if (m_nBufferFill == kBufferSize ||
          (m_nRangeLength != 0 && m_nTotalReceived == m_nRangeLength)) {
        Notify(FlushData, m_buffer.data(), m_nBufferFill);
        m_nBufferFill = 0;
      }
      if (m_nState != Downloading) break;
      if (!platform::HttpQueryDataAvailable(m_hRequest)) Notify(CallFailed, nullptr, LastHttpError());
      break;
    }

    case HttpNotification::RequestError:
      // info is passed through as the layer's result record, and Notify stops the download
      // afterwards.
      Notify(RequestError, info, 0);
      break;

    default:
      break;
  }
}

int32_t CHttpFileDownload::Notify(int32_t type, void* data, uint32_t size) {
  // With an invalid context nothing is reported, 0 is returned and no stop or Idle follows.
  if (!CHttpIOContext::IsHttpIOContextValid(m_pContext)) return 0;
  // Without an owner the answer is 1: headers are accepted and read bytes count as taken, so none
  // are buffered.
  int32_t result = 1;
  if (m_pContext != nullptr && m_pContext->owner != nullptr) {
    result = m_pContext->owner->DownloadStatus(type, this, data, size);
  }
  // Terminal events stop the download here, so owners need not. StopDownload then sends Stopped
  // back through this function.
  if (type == Completed || type == RequestError || type == CallFailed ||
      (type == HeadersReceived && result == 0)) {
    StopDownload();
  }
  // Idle is set only after the owner has heard Stopped, so a DownloadFile from inside that handler
  // still finds Stopping and returns 0.
  if (type == Stopped) SetState(Idle);
  return result;
}

// Fills the context's response record and returns 0, or a non-zero error. The first query, made
// without a buffer, is expected to fail with insufficient buffer and report the raw headers' size,
// which then bounds each single-header query.
uint32_t CHttpFileDownload::QueryResponseHeaders() {
  uint32_t size = 0;
  if (platform::HttpQueryHeaders(m_hRequest, platform::HttpQuery::RawHeadersCrlf, nullptr, &size)) {
    return platform::kErrorGeneralFailure;
  }
  const uint32_t error = platform::LastError();
  if (error != platform::kHttpErrorInsufficientBuffer) return error != 0 ? error : platform::kErrorGeneralFailure;

  CMemoryBuffer scratch;
  if (!scratch.Allocate(size)) return platform::kHttpErrorInsufficientBuffer;
  auto query = [&](platform::HttpQuery which, std::u16string* out) {
    uint32_t length = size;
    if (!platform::HttpQueryHeaders(m_hRequest, which, scratch.data(), &length)) return false;
    // length comes back in bytes, so it is halved into characters.
    out->assign(length / sizeof(char16_t), u'\0');
    std::memcpy(out->data(), scratch.data(), out->size() * sizeof(char16_t));
    return true;
  };

  CHttpResponseInfo& response = m_pContext->response;
  std::u16string code;
  if (!query(platform::HttpQuery::StatusCode, &code)) return LastHttpError();
  uint32_t value = 0;
  // Reads the leading digits only, so "206" gives 206 and text without a leading digit gives 0.
  // The 16-bit cast keeps the low 16 bits of a larger value.
  for (char16_t c : code) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  response.statusCode = static_cast<uint16_t>(value);

  const std::pair<platform::HttpQuery, std::u16string*> fields[] = {
      {platform::HttpQuery::StatusText, &response.statusText},
      {platform::HttpQuery::AcceptRanges, &response.acceptRanges},
      {platform::HttpQuery::ContentType, &response.contentType},
      {platform::HttpQuery::LastModified, &response.lastModified},
      {platform::HttpQuery::ETag, &response.etag},
      {platform::HttpQuery::ContentRange, &response.contentRange},
      {platform::HttpQuery::ContentLength, &response.contentLength},
  };
  // Each header is optional. A missing or empty one leaves its field as it was, so a value from an
  // earlier response in the same context survives.
  for (const auto& [which, field] : fields) {
    std::u16string text;
    if (query(which, &text) && !text.empty()) *field = std::move(text);
  }
  return 0;
}
