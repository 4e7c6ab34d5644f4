#include "download/http_io_context.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "support/log_file.h"

namespace {

// The released contexts, sorted by address. Constant-initialised with a trivial destructor,
// so it is usable from the first static constructor on and still there when a late
// notification arrives during exit; the list itself goes with the process.
struct ReleasedContextRegistry {
  std::mutex lock;
  std::vector<const CHttpIOContext*>* released = nullptr;
};

constinit ReleasedContextRegistry g_registry;

}  // namespace

CHttpIOContext* CHttpIOContext::AllocateNewHttpIOContext(IFileDownloadNotification* owner) {
  CHttpIOContext* context = nullptr;
  try {
    context = new (std::nothrow) CHttpIOContext();
    if (context == nullptr) return nullptr;
    context->owner = owner;
    return context;
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CHttpIOContext::AllocateNewHttpIOContext");
    delete context;
    return nullptr;
  }
}

void CHttpIOContext::ReleaseHttpIOContext(CHttpIOContext* context) {
  if (context == nullptr) return;
  try {
    std::lock_guard<std::mutex> guard(g_registry.lock);
    if (g_registry.released == nullptr) g_registry.released = new std::vector<const CHttpIOContext*>();
    auto& list = *g_registry.released;
    auto at = std::lower_bound(list.begin(), list.end(), context, std::less<const CHttpIOContext*>());
    if (at != list.end() && *at == context) return;
    list.insert(at, context);
  } catch (...) {
    theLog.WriteLine(CLogFile::kError, u"Exception catched in CHttpIOContext::ReleaseHttpIOContext");
  }
}

bool CHttpIOContext::IsHttpIOContextValid(const CHttpIOContext* context) {
  std::lock_guard<std::mutex> guard(g_registry.lock);
  if (g_registry.released == nullptr) return true;
  return !std::binary_search(g_registry.released->begin(), g_registry.released->end(), context,
                            std::less<const CHttpIOContext*>());
}
