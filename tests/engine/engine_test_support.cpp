/*
 * Helpers for the engine tests. They compute an MD5 with the product's CMD5 through a temporary
 * file, snapshot a folder tree into a map from relative path to contents, and set an environment
 * variable for one scope. They also open the global log in a folder and read its lines back, build
 * a config XML from fragments inside a fixed UpdateConfig skeleton, and wrap the fixture server as
 * a loopback service.
 */
#include "engine_test_support.h"

#include <filesystem>

#include "platform/fs.h"
#include "support/log_file.h"
#include "support/md5.h"

namespace enginetest {

// GetFileMD5 works on a file, so the bytes are first written to a temporary file.
std::string Md5Hex(std::string_view bytes) {
  testutil::TempDir temp;
  const std::string path = temp.file("digest");
  testutil::WriteFileBytes(path, bytes);
  std::u16string digest;
  CMD5 md5;
  md5.GetFileMD5(testutil::Wide(path), digest);
  return testutil::Narrow(digest);
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Keys are relative to the folder, so snapshots of two different folders with the same layout
    // compare equal.
    files[std::filesystem::relative(entry.path(), folder).string()] =
        testutil::ReadFileBytes(entry.path().string());
  }
  return files;
}

// Any earlier value is remembered so the destructor can put it back; setenv is called with
// overwrite set to 1.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value.c_str(), 1);
}

// A variable that did not exist before is removed again, so one test's setting does not reach the
// next.
ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The global theLog is pointed at this folder, so the log the engine writes ends up in path_.
TestLog::TestLog(const std::string& folder) : path_(folder + "/Velorin.log") {
  theLog.Open(testutil::Wide(folder), u"Velorin");
}

std::vector<std::u16string> TestLog::Messages() const {
  std::vector<std::u16string> messages;
  for (const auto& line : testutil::ReadLogLines(path_)) {
    if (!line.empty()) messages.push_back(testutil::LogMessage(line));
  }
  return messages;
}

std::vector<std::string> TestLog::Lines() const {
  std::vector<std::string> lines;
  for (const auto& line : testutil::ReadLogLines(path_)) {
    if (line.empty()) continue;
    const std::string text = testutil::Narrow(line);
    // A line with a '[' is reduced to the three characters after it plus the message; a line
    // without one is kept whole.
    const size_t tag = text.find('[');
    lines.push_back(tag == std::string::npos
                        ? text
                        : text.substr(tag + 1, 3) + " " + testutil::Narrow(testutil::LogMessage(line)));
  }
  return lines;
}

// The fragments are inserted verbatim with no escaping, so callers pass ready-made XML.
std::string ConfigXml(std::string_view servers, std::string_view files,
                      std::string_view operations) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UpdateConfig>\n<Download>\n";
  xml += "<DownloadServer>\n";
  xml += servers;
  xml += "</DownloadServer>\n<UpdateFile>\n";
  xml += files;
  xml += "</UpdateFile>\n</Download>\n<UpdateOperation>\n";
  xml += operations;
  xml += "</UpdateOperation>\n</UpdateConfig>\n";
  return xml;
}

}  // namespace enginetest

namespace enginetest {

LoopbackService::LoopbackService() : server_(std::make_unique<testutil::HttpFixtureServer>()) {}

LoopbackService::~LoopbackService() = default;

std::string LoopbackService::Url(std::string_view path) const { return server_->Url(path); }

void LoopbackService::Serve(const std::string& path, std::string body) {
  server_->ServeBody(path, std::move(body));
}

void LoopbackService::ServeStatus(const std::string& path, int status) {
  server_->ServeBody(path, "", status);
}

std::vector<std::string> LoopbackService::ServiceRequests() const {
  std::vector<std::string> targets;
  // Only requests for kServicePath are listed, and only their targets are kept.
  for (const auto& request : server_->RequestsFor(kServicePath)) targets.push_back(request.target);
  return targets;
}

std::vector<std::string> LoopbackService::AllRequests() const {
  std::vector<std::string> targets;
  for (const auto& request : server_->Requests()) targets.push_back(request.target);
  return targets;
}

}  // namespace enginetest
