/*
 * Gives the download tests one shared HTTP session wired to the downloader's static status
 * callback, plus an owner that records each notification under a mutex. The downloader calls
 * DownloadStatus from its callback threads. The test thread reads the record through the locked
 * accessors, or blocks in WaitStopped or WaitBytes on a condition variable that every notification
 * signals. Two public fields steer the owner's replies: acceptHeaders answers HeadersReceived, and
 * keepBytes decides whether DataRead bytes are taken at once or left to come back later as
 * FlushData.
 */
#include "download_test_support.h"

#include <chrono>

namespace dltest {

platform::HttpHandle NewSession() {
  platform::HttpHandle session = platform::HttpOpenSession(u"WinHttp Client (Tessiva)/0.1");
  platform::HttpSetStatusCallback(session, &CHttpFileDownload::WinHttpStatusCallBack);
  return session;
}

platform::HttpHandle Session() {
  // A function-local static is opened once, on the first call, and never closed here, so every
  // test that calls Session shares the same handle; C++ makes this first initialisation
  // thread-safe.
  static platform::HttpHandle session = NewSession();
  return session;
}

int32_t RecordingOwner::DownloadStatus(int32_t type, CHttpFileDownload*, void* data,
                                       uint32_t size) {
  std::lock_guard<std::mutex> guard(mu_);
  events_.push_back({type, size});
  int32_t result = 1;
  switch (type) {
    case HeadersReceived:
      // For HeadersReceived the data pointer is read as a CHttpResponseInfo, and the answer is
      // whatever the test put in acceptHeaders.
      status_ = static_cast<const CHttpResponseInfo*>(data)->statusCode;
      result = acceptHeaders;
      break;
    case DataRead:
      seen_ += size;
      // With keepBytes the bytes are only counted and answered with 0, so the downloader holds
      // them and hands them back through FlushData; this keeps body_ from receiving the same bytes
      // twice.
      if (!keepBytes) body_.append(static_cast<const char*>(data), size);
      result = keepBytes ? 0 : 1;
      break;
    case FlushData:
      body_.append(static_cast<const char*>(data), size);
      break;
    case RequestError:
      error_ = static_cast<const platform::HttpAsyncResult*>(data)->error;
      break;
    case CallFailed:
      // For CallFailed the size argument carries the error code, not a length.
      error_ = size;
      break;
    case Stopped:
      stopped_ = true;
      break;
  }
  // Waiters are woken after every event, including types not listed above, so their predicates are
  // checked again each time.
  changed_.notify_all();
  return result;
}

bool RecordingOwner::WaitStopped(int timeoutMs) {
  std::unique_lock<std::mutex> guard(mu_);
  // With a predicate, wait_for returns the predicate's value when the time runs out, so the result
  // is true only if Stopped was recorded.
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return stopped_; });
}

bool RecordingOwner::WaitBytes(size_t bytes, int timeoutMs) {
  std::unique_lock<std::mutex> guard(mu_);
  // The wait also ends on Stopped, so a download that ends early does not sit out the whole
  // timeout. The trailing check then gives false; for example, waiting for 300000 bytes when the
  // download stopped at 120000 returns false at once.
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [&] { return seen_ >= bytes || stopped_; }) &&
         seen_ >= bytes;
}

std::vector<RecordingOwner::Event> RecordingOwner::Events() const {
  std::lock_guard<std::mutex> guard(mu_);
  return events_;
}

std::vector<int32_t> RecordingOwner::Types() const {
  std::vector<int32_t> types;
  // Events returns a copy taken under the lock, so Types and FlushSizes filter that copy without
  // holding the mutex.
  for (const auto& e : Events()) types.push_back(e.type);
  return types;
}

std::vector<uint32_t> RecordingOwner::FlushSizes() const {
  std::vector<uint32_t> sizes;
  for (const auto& e : Events()) {
    if (e.type == FlushData) sizes.push_back(e.size);
  }
  return sizes;
}

std::string RecordingOwner::Body() const {
  std::lock_guard<std::mutex> guard(mu_);
  return body_;
}

uint16_t RecordingOwner::Status() const {
  std::lock_guard<std::mutex> guard(mu_);
  return status_;
}

uint32_t RecordingOwner::ErrorCode() const {
  std::lock_guard<std::mutex> guard(mu_);
  return error_;
}

}  // namespace dltest
