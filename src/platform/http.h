// Asynchronous HTTP: one session, connections under it, GET requests on them.
//
// What callers rely on:
//  - Every operation returns at once. A call that fails returns false (or a null handle) and
//    leaves its reason in LastError() (platform/error.h): one of the kHttpError codes below.
//  - Progress is reported through the session's status callback, one notification at a time,
//    always on the HTTP layer's own worker thread and never from inside a call of this API,
//    so a callback may call any operation here (including closing its own request) and may
//    take its own locks without meeting a lock of this layer.
//  - The body is pulled, not pushed: QueryDataAvailable announces how many bytes are waiting,
//    ReadData copies at most the caller's buffer. A request holds only a bounded amount of
//    unread body; above it the transfer waits for the caller, so nothing ever holds a whole
//    body in memory. The copy into the caller's buffer happens on the worker thread just
//    before the read-complete notification is delivered.
//  - After HttpCloseHandle returns, no notification of that handle is delivered and nothing
//    writes into a buffer given to ReadData. Closed from any thread other than the worker, the
//    call waits until a delivery of that request in flight has returned; closing from inside
//    a callback never waits.
//  - https is TLS with certificate verification (the system's CA store unless the session
//    was given other authorities); http is plain. Redirects are followed (at most 10, never
//    from https to http); "headers available" describes the final response only. Proxies come
//    from the environment (http_proxy, https_proxy, no_proxy). The path and query are sent as
//    the request target. Connecting may take 60 s; a request fails when no data has arrived
//    for 30 s while the layer was waiting for it (time the caller spends not reading does not
//    count).
//  - A session is meant to live as long as the process. Opening one is safe during static
//    construction; the worker is stopped quietly when the process exits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// An opaque session, connection or request handle; null means none.
using HttpHandle = struct HttpHandleObject*;

// Error codes (LastError() after a failed call, or HttpAsyncResult::error).
inline constexpr uint32_t kHttpErrorInvalidHandle = 6;
inline constexpr uint32_t kHttpErrorInsufficientBuffer = 122;
inline constexpr uint32_t kHttpErrorTimeout = 12002;
inline constexpr uint32_t kHttpErrorInternal = 12004;
inline constexpr uint32_t kHttpErrorInvalidUrl = 12005;
inline constexpr uint32_t kHttpErrorUnrecognizedScheme = 12006;
inline constexpr uint32_t kHttpErrorNameNotResolved = 12007;
inline constexpr uint32_t kHttpErrorInvalidParameter = 12009;
inline constexpr uint32_t kHttpErrorOperationCancelled = 12017;
inline constexpr uint32_t kHttpErrorIncorrectHandleState = 12019;
inline constexpr uint32_t kHttpErrorCannotConnect = 12029;
inline constexpr uint32_t kHttpErrorConnectionError = 12030;
inline constexpr uint32_t kHttpErrorHeaderNotFound = 12150;
inline constexpr uint32_t kHttpErrorInvalidServerResponse = 12152;
inline constexpr uint32_t kHttpErrorRedirectFailed = 12156;
inline constexpr uint32_t kHttpErrorSecureFailure = 12175;

// Which asynchronous operation a request error belongs to.
enum class HttpApi : uint32_t {
  ReceiveResponse = 1,
  QueryDataAvailable = 2,
  ReadData = 3,
  SendRequest = 5,
};

struct HttpAsyncResult {
  HttpApi api;
  uint32_t error;
};

enum class HttpNotification : uint32_t {
  ConnectedToServer,    // info null, length 0
  SendRequestComplete,  // info null, length 0
  HeadersAvailable,     // info null, length 0
  DataAvailable,        // info -> uint32_t byte count (0: the body has ended), length 4
  ReadComplete,         // info -> the caller's buffer, length = bytes read into it
  RequestError,         // info -> HttpAsyncResult, length sizeof(HttpAsyncResult)
};

// handle: the request; context: the value given to HttpSendRequest.
using HttpStatusCallback = void (*)(HttpHandle handle, uintptr_t context,
                                    HttpNotification status, void* info, uint32_t infoLength);

struct HttpUrlParts {
  bool secure = false;  // https
  std::u16string host;  // without brackets for an IPv6 literal
  uint16_t port = 0;    // the scheme's default when the URL names none
  std::u16string path;  // "/" when the URL has none
  std::u16string query;  // "?..." or empty; a fragment is dropped
};

// Splits an http or https URL. False with kHttpErrorUnrecognizedScheme or kHttpErrorInvalidUrl.
bool HttpCrackUrl(std::u16string_view url, HttpUrlParts* parts);

HttpHandle HttpOpenSession(std::u16string_view userAgent);
// The callback receives the notifications of every request opened under the session.
bool HttpSetStatusCallback(HttpHandle session, HttpStatusCallback callback);
// Limits for requests opened afterwards; 0 keeps a limit as it is.
bool HttpSetTimeouts(HttpHandle session, uint32_t connectMs, uint32_t idleMs);
// Trusts only the certificate authorities in this PEM file instead of the system's store.
bool HttpSetCertificateAuthorities(HttpHandle session, std::u16string_view pemPath);

HttpHandle HttpConnect(HttpHandle session, std::u16string_view host, uint16_t port);

inline constexpr uint32_t kHttpFlagSecure = 0x00800000;
// verb is "GET"; target is the path with its query.
HttpHandle HttpOpenRequest(HttpHandle connection, std::u16string_view verb,
                           std::u16string_view target, uint32_t flags);

inline constexpr uint32_t kHttpAddHeaderAdd = 0x20000000;
inline constexpr uint32_t kHttpAddHeaderReplace = 0x80000000;
// headers: one or more "Name: value" lines, each ended by CR LF. With kHttpAddHeaderReplace a
// header of the same name is replaced; otherwise it is added beside it.
bool HttpAddRequestHeaders(HttpHandle request, std::u16string_view headers, uint32_t modifiers);

// Starts the request; a later SendRequestComplete or RequestError follows.
bool HttpSendRequest(HttpHandle request, uintptr_t context);
// After SendRequestComplete; a later HeadersAvailable or RequestError follows.
bool HttpReceiveResponse(HttpHandle request);

enum class HttpQuery : uint32_t {
  RawHeadersCrlf,  // the whole header block of the final response, lines ended by CR LF
  StatusCode,      // decimal text
  StatusText,
  AcceptRanges,
  ContentType,
  LastModified,
  ETag,
  ContentRange,
  ContentLength,
};
// Copies the value as UTF-16 text with a terminating 0 into buffer. *lengthInBytes holds the
// buffer size on entry; on success the bytes written without the terminator. When buffer is
// null or too small: false, kHttpErrorInsufficientBuffer, and *lengthInBytes the size needed
// (terminator included). A header that the response lacks: kHttpErrorHeaderNotFound.
bool HttpQueryHeaders(HttpHandle request, HttpQuery query, void* buffer, uint32_t* lengthInBytes);

// A later DataAvailable (the count of bytes waiting, 0 at the end) or RequestError follows.
bool HttpQueryDataAvailable(HttpHandle request);
// Reads up to size bytes into buffer; a later ReadComplete or RequestError follows. The
// buffer must stay valid until then or until the request is closed.
bool HttpReadData(HttpHandle request, void* buffer, uint32_t size);

bool HttpCloseHandle(HttpHandle handle);

}  // namespace platform
