// Loads arbitrary bytes as a document file and as document text, then walks the whole index
// and reads every element's name, text and a few attributes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "platform/text.h"
#include "xml/xml_document.h"

namespace {

// The depth cap of 200 bounds recursion on deeply nested input. The null pointer is cast so that
// the char16_t pointer overload is chosen.
void Walk(CXmlDocument& doc, int depth) {
  while (doc.FindNextElement(static_cast<const char16_t*>(nullptr))) {
    doc.GetElementName();
    doc.GetElementText();
    doc.GetAttribute(u"a");
    // Uses the element's own name as an attribute name, so the lookup receives arbitrary names
    // taken from the input.
    doc.GetAttribute(doc.GetElementName());
    if (depth < 200 && doc.EnterElement()) {
      Walk(doc, depth + 1);
      doc.LeaveElement();
    }
  }
}

void Exercise(CXmlDocument& doc) {
  Walk(doc, 0);
  doc.FindNextElement(u"r[@a='1']/b");
  doc.GetElementText();
}

// Created once per process and reused for every input; the fuzzer aborts if no temp file can be
// made.
const std::u16string& TempPath() {
  static const std::u16string path = [] {
    std::u16string p = platform::CreateUniqueTempFile(platform::TempFolder(), u"xmlfuzz");
    if (p.empty()) std::abort();
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::FILE* f = std::fopen(platform::ToUtf8(TempPath()).c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    CXmlDocument doc;
    doc.LoadFromFile(TempPath());
    Exercise(doc);
  }
  {
    // Byte pairs become char16_t little-endian, so bytes 0x3C 0x00 give u'<'. An odd trailing byte
    // is dropped.
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    CXmlDocument doc;
    doc.LoadFromText(std::u16string_view(text));
    Exercise(doc);
  }
  return 0;
}
