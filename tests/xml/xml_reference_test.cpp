// Real documents nobody here wrote: every well-formed .xml file under /usr/share (a sample of
// them when there are many) must load as well-formed and give the same element tree as the
// reference parser: names, attribute values and the text of leaf elements.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support_lib/test_util.h"
#include "xml/xml_document.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFiles = 250;
constexpr uintmax_t kMaxFileSize = 1 << 20;

std::vector<std::string> SampleFiles() {
  std::vector<std::string> all;
  std::error_code ec;
  for (fs::recursive_directory_iterator it("/usr/share", fs::directory_options::skip_permission_denied, ec), end;
       it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (p.extension() != ".xml" || !it->is_regular_file(ec)) continue;
    if (it->file_size(ec) > kMaxFileSize) continue;
    all.push_back(p.string());
  }
  std::sort(all.begin(), all.end());
  if (all.size() <= kMaxFiles) return all;
  // An even spread over the sorted list, so every run checks the same files.
  std::vector<std::string> sample;
  for (size_t i = 0; i < kMaxFiles; ++i) sample.push_back(all[i * all.size() / kMaxFiles]);
  return sample;
}

// Text of a leaf element as this system reads it: character data and CDATA joined; a
// whitespace-only run between markup is dropped, but whitespace that is the whole content is
// kept.
std::string ReferenceText(const pugi::xml_node& element) {
  std::string text;
  size_t children = 0;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) ++children;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_cdata) {
      text += child.value();
    } else if (child.type() == pugi::node_pcdata) {
      std::string value = child.value();
      bool blank = value.find_first_not_of(" \t\r\n") == std::string::npos;
      if (!blank || children == 1) text += value;
    }
  }
  return text;
}

struct Walker {
  CXmlDocument& doc;
  std::string file;
  int mismatches = 0;

  void Fail(const std::string& what) {
    if (++mismatches <= 5) ADD_FAILURE() << file << ": " << what;
  }

  void Compare(const pugi::xml_node& parent, const std::string& path) {
    for (pugi::xml_node e = parent.first_child(); e; e = e.next_sibling()) {
      if (e.type() != pugi::node_element) continue;
      if (!doc.FindNextElement(static_cast<const char16_t*>(nullptr))) {
        Fail(path + ": element " + e.name() + " missing");
        return;
      }
      const std::string name = platform::ToUtf8(doc.GetElementName());
      const std::string here = path + "/" + name;
      if (name != e.name()) Fail(here + ": name, expected " + e.name());
      for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        std::string expected = a.value();
        // Entities declared by a DTD are not expanded by either reader; skip what is ambiguous.
        if (expected.find('&') != std::string::npos) continue;
        std::string got = platform::ToUtf8(doc.GetAttribute(platform::FromUtf8(a.name())));
        if (got != expected) Fail(here + "@" + a.name() + ": '" + got + "' expected '" + expected + "'");
      }
      if (!e.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
        std::string expected = ReferenceText(e);
        std::string got = platform::ToUtf8(doc.GetElementText());
        if (got != expected && expected.find('&') == std::string::npos)
          Fail(here + ": text '" + got.substr(0, 80) + "' expected '" + expected.substr(0, 80) + "'");
      }
      if (doc.EnterElement()) {
        Compare(e, here);
        doc.LeaveElement();
      }
    }
    if (doc.FindNextElement(static_cast<const char16_t*>(nullptr)))
      Fail(path + ": extra element " + platform::ToUtf8(doc.GetElementName()));
  }
};

TEST(XmlReference, RealDocumentsReadLikeTheReferenceParser) {
  const std::vector<std::string> files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no .xml files under /usr/share";
  size_t compared = 0;
  for (const std::string& file : files) {
    pugi::xml_document reference;
    // No end-of-line or attribute whitespace normalisation: both readers keep the raw text.
    const unsigned flags = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_ws_pcdata;
    if (!reference.load_file(file.c_str(), flags)) continue;
    CXmlDocument doc;
    if (!doc.LoadFromFile(platform::FromUtf8(file))) {
      ADD_FAILURE() << file << ": not well-formed: " << platform::ToUtf8(doc.diagText());
      continue;
    }
    Walker walker{doc, file};
    walker.Compare(reference, "");
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace
