/*
 * Writes documents to temporary files in several byte encodings and checks that
 * CXmlDocument::LoadFromFile turns each into the same UTF-16 text, record index and diagnostic
 * trail. Utf16Bytes builds UTF-16 byte images in either byte order, and the XmlFile fixture writes
 * bytes under a temporary directory and returns the path as UTF-16. Each test loads a file, reads
 * diagText, modeFlags and the records, then walks elements with FindNextElement, EnterElement,
 * GetAttribute and GetElementText. The cases cover byte-order marks, declared legacy encodings, an
 * HTML meta charset, detection with no hint, a missing file, mode bits across loads and a UTF-32
 * declaration.
 */
#include <gtest/gtest.h>

#include <string>

#include "support_lib/test_util.h"
#include "xml/xml_document.h"

namespace {

using testutil::Narrow;
using testutil::Wide;

// A small document with non-ASCII text, an attribute and nesting.
const char16_t kDocument[] = u"<?xml version=\"1.0\"?>\r\n<r a=\"é\">\r\n <c>中文 &amp; \U0001F600</c>\r\n</r>";

// Splits each UTF-16 code unit into its low and high byte and emits them in the chosen order, with
// no mark; a surrogate pair passes through as two units. Example: u'A' (0x0041) gives 41 00
// little-endian and 00 41 big-endian.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (char16_t u : text) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

class XmlFile : public ::testing::Test {
 protected:
  // Writes the raw bytes under the fixture's temporary directory and returns that same path
  // widened to UTF-16, the form LoadFromFile takes.
  std::u16string Write(const std::string& name, const std::string& bytes) {
    testutil::WriteFileBytes(dir_.file(name), bytes);
    return Wide(dir_.file(name));
  }
  testutil::TempDir dir_;
};

TEST_F(XmlFile, FourEncodingsGiveTheSameTextAndIndex) {
  const std::string utf8 = Narrow(kDocument);
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t mode;
    std::u16string diag;
  };
  // The diagnostics report the UTF-8 byte count of what was read and the UTF-16 unit count after
  // conversion; the two differ because é and 中文 take more UTF-8 bytes than UTF-16 units, and the
  // emoji takes four bytes but two units.
  const std::u16string n8 = Wide(std::to_string(utf8.size()));
  const std::u16string n16 = Wide(std::to_string(std::u16string_view(kDocument).size()));
  // Plain UTF-8 sets no mode bit, while each mark sets its own flag and adds <bom/> to the trail.
  // UTF-16 input is read with no converted_to entry, and big-endian input adds an endian_swap step
  // instead.
  const Case cases[] = {
      {"utf8", utf8, 0,
       u"<read encoding=\"UTF-8\" length=\"" + n8 + u"\"/><converted_to encoding=\"UTF-16\" length=\"" +
           n16 + u"\"/>"},
      {"utf8bom", "\xEF\xBB\xBF" + utf8, CXmlDocument::kModeUtf8Mark,
       u"<bom/><read encoding=\"UTF-8\" length=\"" + n8 +
           u"\"/><converted_to encoding=\"UTF-16\" length=\"" + n16 + u"\"/>"},
      {"utf16le", "\xFF\xFE" + Utf16Bytes(kDocument, false), CXmlDocument::kModeUtf16LeMark,
       u"<bom/><read encoding=\"UTF-16LE\" length=\"" + n16 + u"\"/>"},
      {"utf16be", "\xFE\xFF" + Utf16Bytes(kDocument, true), CXmlDocument::kModeUtf16BeMark,
       u"<bom/><read encoding=\"UTF-16BE\" length=\"" + n16 + u"\"/><endian_swap/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(Write(c.name, c.bytes)));
    EXPECT_EQ(doc.docText(), kDocument);
    EXPECT_EQ(doc.diagText(), c.diag);
    EXPECT_EQ(doc.modeFlags(), c.mode);
    // The third record starts at 35, where <c> begins: the 21-unit declaration, CRLF, the 9-unit
    // <r a="é"> tag, CRLF and one space come before it.
    ASSERT_EQ(doc.recordsUsed(), 3);
    EXPECT_EQ(doc.Record(2).start, 35);
    ASSERT_TRUE(doc.FindNextElement(u"r"));
    EXPECT_EQ(doc.GetAttribute(u"a"), u"é");
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindNextElement(u"c"));
    // The &amp; entity comes back decoded, so GetElementText returns expanded text rather than the
    // raw markup.
    EXPECT_EQ(doc.GetElementText(), u"中文 & \U0001F600");
  }
}

TEST_F(XmlFile, DeclaredLegacyEncoding) {
  // "中文" in GB2312, declared with upper-case letters.
  std::string bytes = "<?xml version=\"1.0\" encoding=\"GB2312\"?><r>\xD6\xD0\xCE\xC4</r>";
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(Write("gb.xml", bytes)));
  // The 50 bytes read become 48 UTF-16 units, because each of the two GB2312 characters takes two
  // bytes but one unit.
  EXPECT_EQ(doc.diagText(), u"<read encoding=\"GB2312\" length=\"50\"/>"
                            u"<converted_to encoding=\"UTF-16\" length=\"48\"/>");
  ASSERT_TRUE(doc.FindNextElement(u"r"));
  EXPECT_EQ(doc.GetElementText(), u"中文");
}

TEST_F(XmlFile, HtmlMetaCharset) {
  std::string bytes =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-5\">"
      "</head><body>\xB0</body></html>";
  CXmlDocument doc;
  EXPECT_FALSE(doc.LoadFromFile(Write("page.html", bytes)));  // <meta> is never closed
  // Even though the load reports failure, the text has already been converted with the charset
  // named in the meta tag, and elements can still be found.
  ASSERT_TRUE(doc.FindNextElement(u"html"));
  EXPECT_NE(doc.docText().find(u"<body>А</body>"), std::u16string::npos);  // Cyrillic A
}

TEST_F(XmlFile, DetectionWithoutMarkOrDeclaration) {
  struct Case {
    const char* name;
    std::string bytes;
    bool wellFormed;
    std::u16string diag;
  };
  // With no mark or declaration, valid UTF-8 is read as UTF-8, and invalid bytes leave the read
  // encoding empty but are still converted. Zero bytes are dropped and counted before conversion.
  // An empty file stops after the read entry. Text without any element reports no_root_element and
  // fails, and a file beginning with markup shows no utf8_detection step.
  const Case cases[] = {
      {"utf8 text", "caf\xC3\xA9", false,
       u"<read encoding=\"UTF-8\" length=\"5\"/><utf8_detection/>"
       u"<converted_to encoding=\"UTF-16\" length=\"4\"/><no_root_element/>"},
      {"not utf8", "caf\xE9", false,
       u"<read encoding=\"\" length=\"4\"/><utf8_detection/>"
       u"<converted_to encoding=\"UTF-16\" length=\"4\"/><no_root_element/>"},
      {"markup is utf8", "<r>\xE9</r>", true,
       u"<read encoding=\"UTF-8\" length=\"8\"/><converted_to encoding=\"UTF-16\" length=\"8\"/>"},
      {"zeros", std::string(5, '\0'), false,
       u"<read encoding=\"UTF-8\" length=\"5\"/><nulls_removed count=\"5\"/><utf8_detection/>"
       u"<converted_to encoding=\"UTF-16\" length=\"0\"/>"},
      {"empty", "", false, u"<read encoding=\"\" length=\"0\"/>"},
      {"zeros inside", std::string("<r>a\0b</r>", 10), true,
       u"<read encoding=\"UTF-8\" length=\"10\"/><nulls_removed count=\"1\"/>"
       u"<converted_to encoding=\"UTF-16\" length=\"9\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CXmlDocument doc;
    EXPECT_EQ(doc.LoadFromFile(Write("f.xml", c.bytes)), c.wellFormed);
    EXPECT_EQ(doc.diagText(), c.diag);
  }
}

TEST_F(XmlFile, MissingFile) {
  CXmlDocument doc;
  // A document is loaded first so that a failed load can be seen replacing its state.
  ASSERT_TRUE(doc.LoadFromText(u"<old/>"));
  // A missing file leaves diagText with a single file_error entry and resets the index to one
  // record.
  EXPECT_FALSE(doc.LoadFromFile(Wide(dir_.file("missing.xml"))));
  EXPECT_EQ(doc.diagText().rfind(u"<file_error msg=\"", 0), 0u) << Narrow(doc.diagText());
  EXPECT_NE(doc.diagText().find(u"n=\"2\"/>"), std::u16string::npos) << Narrow(doc.diagText());
  EXPECT_EQ(doc.diagText().find(u"/><"), std::u16string::npos);  // one entry only
  EXPECT_EQ(doc.recordsUsed(), 1);
  // A null name matches any element, so false here shows that nothing of <old/> survives.
  EXPECT_FALSE(doc.FindNextElement(static_cast<const char16_t*>(nullptr)));
}

TEST_F(XmlFile, MarkBitsBelongToTheLastFileOnly) {
  CXmlDocument doc;
  // Mode bits describe only the latest load: a marked UTF-16 file sets its flag, and a later plain
  // file clears it to zero.
  ASSERT_TRUE(doc.LoadFromFile(Write("a.xml", "\xFF\xFE" + Utf16Bytes(u"<a/>", false))));
  EXPECT_EQ(doc.modeFlags(), CXmlDocument::kModeUtf16LeMark);
  ASSERT_TRUE(doc.LoadFromFile(Write("b.xml", "<b/>")));
  EXPECT_EQ(doc.modeFlags(), 0u);
  EXPECT_EQ(doc.docText(), u"<b/>");
}

TEST_F(XmlFile, Utf32DeclarationNeverReadsPastTheBytes) {
  // The internal UTF-32 code counts 32-bit units: 41 bytes give 10 units, the rest is dropped.
  std::string bytes = "<?xml encoding=\"UTF-32\"?><r>ABCDEFGHIJKLM";
  ASSERT_EQ(bytes.size(), 41u);
  CXmlDocument doc;
  // The load fails, and the trail still shows the read and the conversion to 10 units before
  // no_root_element.
  EXPECT_FALSE(doc.LoadFromFile(Write("u32.xml", bytes)));
  EXPECT_EQ(doc.diagText(), u"<read encoding=\"UTF-32\" length=\"41\"/>"
                            u"<converted_to encoding=\"UTF-16\" length=\"10\"/><no_root_element/>");
}

}  // namespace
