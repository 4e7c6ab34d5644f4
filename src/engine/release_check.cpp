/*
 * Asks an update-check service whether a newer release exists, with a URL carrying the client id,
 * the OS string and the client executable's version and MD5. CheckNewRelease downloads the XML
 * reply to a temporary file through a one-entry CParallelHttpFileDownload and ParseReply reads
 * NewRelease and its configurl. ReportResult sends the same query with a result and discards the
 * reply. Both need m_hSession and block until their download ends.
 */
#include "engine/release_check.h"

#include <cstdlib>

#include "download/parallel_http_file_download.h"
#include "engine/url_encoding.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "support/identifiers.h"
#include "support/log_file.h"
#include "support/md5.h"
#include "support/os_version.h"
#include "support/system_helpers.h"
#include "support/temp_file.h"
#include "support/text_util.h"
#include "support/version.h"
#include "xml/xml_document.h"

#ifndef VELORIN_CHECK_URL
#error "VELORIN_CHECK_URL must name the update-check service"
#endif

namespace {

// Every single-entry download of the service and of the configuration carries this id.
constexpr int32_t kServiceDownloadId = 501;

}  // namespace

std::u16string CReleaseCheck::ServiceUrl() {
  const char* overridden = std::getenv("VELORIN_CHECK_URL");
  // A non-empty environment value replaces the compiled-in service address; an empty one is
  // ignored.
  if (overridden != nullptr && *overridden != '\0') return platform::FromUtf8(overridden);
  return VELORIN_CHECK_URL;
}

CReleaseCheck::QueryValues CReleaseCheck::CollectQueryValues() {
  QueryValues values;
  values.clientId = GetClientSN();
  GetOSVersionString(values.os);
  std::u16string folder;
  // Without the module directory the version and hash stay empty and are sent empty.
  if (GetModuleDirectory(folder)) {
    std::u16string client = u"Pallisto";
    client += platform::kExecutableSuffix;
    const std::u16string clientPath = JoinPath(folder, client);
    GetFileVersion(clientPath, values.imgVersion);
    CMD5 md5;
    md5.GetFileMD5(clientPath, values.imgMd5);
  }
  return values;
}

std::u16string CReleaseCheck::BuildRequestUrl(std::u16string_view serviceUrl,
                                              const QueryValues& values,
                                              const std::u16string_view* result) {
  std::u16string url(serviceUrl);
  url += u"?schema=1&clientid=";
  url += PercentEncode(values.clientId);
  url += u"&os=";
  url += PercentEncode(values.os);
  url += u"&img=";
  url += PercentEncode(values.imgVersion);
  // Version and hash are encoded separately and joined by a literal '-', giving img=version-md5.
  url += u'-';
  url += PercentEncode(values.imgMd5);
  if (result != nullptr) {
    url += u"&result=";
    url += PercentEncode(*result);
  }
  return url;
}

bool CReleaseCheck::CheckNewRelease() {
  if (m_hSession == nullptr) return false;
  const std::u16string url = BuildRequestUrl(ServiceUrl(), CollectQueryValues(), nullptr);
  // The reply stays in the temporary folder after the run, like every download of the run.
  const std::u16string replyPath = CreateTempFile();
  CParallelHttpFileDownload download;
  if (!download.QueueFileToDownload(url, replyPath, kServiceDownloadId)) return false;
  download.StartQueuedDownloads(m_hSession);
  // Only 501 means the single entry succeeded, a 200 with its body received; 0 and -1 both count
  // as failure.
  if (download.WaitForFinishedDownload() != kServiceDownloadId) {
    theLog.WriteLine(CLogFile::kError, u"Failed to download auto update check xml");
    return false;
  }
  if (!ParseReply(replyPath)) {
    theLog.WriteLine(CLogFile::kError, u"Failed to parse auto update check xml");
    return false;
  }
  if (m_bNewRelease) {
    theLog.WriteLine(CLogFile::kInfo, u"New release has published");
    return true;
  }
  theLog.WriteLine(CLogFile::kInfo, u"There is no new release");
  return false;
}

bool CReleaseCheck::ParseReply(std::u16string_view path) {
  CXmlDocument reply;
  if (!reply.LoadFromFile(path)) return false;
  if (!reply.FindNextElement(u"UpdateCheck") || !reply.EnterElement()) return false;
  if (!reply.FindNextElement(u"NewRelease")) {
    reply.LeaveElement();
    return false;
  }
  // A case-insensitive match against true; any other text means no new release, and the parse
  // still succeeds.
  m_bNewRelease = EqualsNoCase(reply.GetElementText(), u"true");
  // Cleared first so a reply without configurl does not keep the value from an earlier check.
  m_strConfigUrl.clear();
  std::u16string configUrl = reply.GetAttribute(u"configurl");
  if (!configUrl.empty()) m_strConfigUrl = std::move(configUrl);
  reply.LeaveElement();
  return true;
}

void CReleaseCheck::ReportResult(std::u16string_view result) {
  if (m_hSession == nullptr) return;
  const std::u16string url = BuildRequestUrl(ServiceUrl(), CollectQueryValues(), &result);
  CParallelHttpFileDownload download;
  // An empty local path makes the download discard the body; the wait's outcome is ignored and
  // only keeps the request running until it ends.
  if (!download.QueueFileToDownload(url, std::u16string(), kServiceDownloadId)) return;
  download.StartQueuedDownloads(m_hSession);
  download.WaitForFinishedDownload();
}
