/*
 * Loads UTF-16 XML text into an index of element records and walks it with a cursor.
 * FindNextElement moves among siblings at the current level, EnterElement and LeaveElement move
 * down and up a level, and the getters read the current element. Ill-formed input still gets
 * indexed, while diagText collects escaped entries with character offsets, capped near 1000
 * characters. Records live in segments and are addressed by a reference that packs segment and
 * index.
 */
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>

#include "support_lib/test_util.h"
#include "xml/xml_diagnostics.h"

namespace {

using testutil::Narrow;

TEST(XmlDocument, ConstructedDocumentIsEmpty) {
  CXmlDocument doc;
  EXPECT_FALSE(doc.FindNextElement(static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(doc.GetElementName(), u"");
  EXPECT_EQ(doc.GetAttribute(u"a"), u"");
  EXPECT_EQ(doc.GetElementText(), u"");
  EXPECT_FALSE(doc.EnterElement());
  EXPECT_FALSE(doc.LeaveElement());
  // Record 0 exists even before loading and stands for the document; later tests read its
  // ill-formed flag.
  EXPECT_EQ(doc.recordsUsed(), 1);
}

TEST(XmlDocument, WalksLikeTheConfigurationReader) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(
      u"<?xml version=\"1.0\"?>\n<UpdateConfig>\n <Download>\n  <DownloadServer>\n"
      u"   <Server enable=\"true\">http://a</Server>\n   <Server enable='false'>http://b</Server>\n"
      u"  </DownloadServer>\n </Download>\n <Files><File name=\"x.dll\"/><Other/></Files>\n"
      u"</UpdateConfig>"));
  EXPECT_EQ(doc.diagText(), u"");
  // Each level starts before its first child, so the first FindNextElement lands on the first
  // match.
  ASSERT_TRUE(doc.FindNextElement(u"UpdateConfig"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement(u"Download"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement(u"DownloadServer"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement(u"Server"));
  EXPECT_EQ(doc.GetAttribute(u"enable"), u"true");
  EXPECT_EQ(doc.GetElementText(), u"http://a");
  ASSERT_TRUE(doc.FindNextElement(u"Server"));
  EXPECT_EQ(doc.GetAttribute(u"enable"), u"false");
  EXPECT_EQ(doc.GetElementText(), u"http://b");
  // Past the last sibling the search fails and the position stays.
  EXPECT_FALSE(doc.FindNextElement(u"Server"));
  EXPECT_EQ(doc.GetElementText(), u"http://b");
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetElementName(), u"DownloadServer");
  // Entering again returns to the child last visited, not to the first one.
  ASSERT_TRUE(doc.EnterElement());  // back to the same child
  EXPECT_EQ(doc.GetElementText(), u"http://b");
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.FindNextElement(u"Files"));
  ASSERT_TRUE(doc.EnterElement());
  std::u16string names;
  while (doc.FindNextElement(static_cast<const char16_t*>(nullptr))) names += doc.GetElementName() + u",";
  EXPECT_EQ(names, u"File,Other,");
  ASSERT_TRUE(doc.LeaveElement());
  ASSERT_TRUE(doc.LeaveElement());
  // At the top level there is nothing to leave.
  EXPECT_FALSE(doc.LeaveElement());
}

TEST(XmlDocument, SearchNames) {
  const std::u16string text = u"<r><Server/><Server n='2'/><server/></r>";
  struct Case {
    const char16_t* name;
    bool found;
  };
  // Only the name before any '[' or '/' is compared, and it must match exactly and
  // case-sensitively. "server" matches the third element, while "SERVER" and the prefix "Serv"
  // match nothing. The suffix only has to be well-formed, so an empty or unclosed bracket, a
  // trailing slash or a double slash fails.
  const Case cases[] = {
      {u"Server[2]", true},     {u"Server[@n='2']", true}, {u"Server[@n=2]", true},
      {u"Server/File", true},   {u"Server/@n", true},      {u"Server[x]/y/@z", true},
      {u"SERVER", false},       {u"/Server", false},       {u"Server[", false},
      {u"Server[]", false},     {u"Server/", false},       {u"Server//x", false},
      {u"Serv", false},         {u"server", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    CXmlDocument fresh;
    ASSERT_TRUE(fresh.LoadFromText(text));
    fresh.FindNextElement(u"r");
    fresh.EnterElement();
    EXPECT_EQ(fresh.FindNextElement(c.name), c.found);
    // The bracketed suffix only has to be well-formed: the first Server matches.
    if (c.found && c.name[0] == u'S') {
      EXPECT_EQ(fresh.GetAttribute(u"n"), u"");
    }
  }
}

TEST(XmlDocument, Attributes) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(
      u"<e a='single' b = \"spaced\" c=bare d=\"x&amp;y&#65;\" flag e=\"\"/>"));
  ASSERT_TRUE(doc.FindNextElement(u"e"));
  struct Case {
    const char16_t* name;
    const char16_t* value;
  };
  // Quoting is optional and spaces around '=' are allowed. Entities such as &amp; and &#65; are
  // decoded. An attribute written without a value reads as its own name, and an unknown name or a
  // name with a trailing space gives empty.
  const Case cases[] = {{u"a", u"single"}, {u"b", u"spaced"}, {u"c", u"bare"},
                        {u"d", u"x&yA"},   {u"flag", u"flag"}, {u"e", u""},
                        {u"missing", u""}, {u"e ", u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(doc.GetAttribute(c.name), c.value);
  }
  EXPECT_EQ(doc.GetAttribute(static_cast<const char16_t*>(nullptr)), u"");
}

TEST(XmlDocument, ElementText) {
  struct Case {
    const char16_t* xml;
    const char16_t* text;
  };
  // Text is returned only for an element without child elements. CDATA content is copied without
  // entity decoding, while comments and processing instructions drop out. In the last CDATA case,
  // the space before the processing instruction is not kept either.
  const Case cases[] = {
      {u"<t>a &amp; b</t>", u"a & b"},
      {u"<t>   </t>", u"   "},
      {u"<t>x<c/>y</t>", u""},
      {u"<t/>", u""},
      {u"<t></t>", u""},
      {u"<t>one <![CDATA[<two> &amp;]]><!-- no --> three</t>", u"one <two> &amp; three"},
      {u"<t><![CDATA[a]]> <?p?>b</t>", u"ab"},
      {u"<t>a > b</t>", u"a > b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.xml));
    CXmlDocument doc;
    EXPECT_TRUE(doc.LoadFromText(c.xml));
    ASSERT_TRUE(doc.FindNextElement(u"t"));
    EXPECT_EQ(doc.GetElementText(), c.text);
  }
}

TEST(XmlDocument, LoadResultAndDiagnostics) {
  struct Case {
    const char16_t* xml;
    bool wellFormed;
    const char16_t* diag;
  };
  // Offsets count characters from the start of the text. offset2 is one past the '<' of the end
  // tag that closed the parent, 7 in "<a><b></a>", or the text length when the input runs out, 6
  // in "<a><b>". Empty text fails with no entry, and extra words inside an end tag are accepted.
  const Case cases[] = {
      {u"", false, u""},
      {u"<?xml version=\"1.0\"?><!-- c -->", false, u"<no_root_element/>"},
      {u"<a/><b/>", false, u"<root_has_sibling/>"},
      {u"<a></b></a>", false, u"<lone_end_tag tagname=\"b\" offset=\"3\"/>"},
      {u"<a><b></a>", false, u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"},
      {u"<a><b>", false,
       u"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"6\"/>"
       u"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"6\"/><root_has_sibling/>"},
      {u"<a><1><!x></a>", false,
       u"<first_tag_syntax offset=\"3\"/><exclamation_tag_syntax offset=\"6\"/>"},
      {u"<a x=\"&<>'\"></c></a>", false,
       u"<lone_end_tag tagname=\"c\" offset=\"12\"/>"},
      {u"<a></a b>", true, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.xml));
    CXmlDocument doc;
    EXPECT_EQ(doc.LoadFromText(c.xml), c.wellFormed);
    EXPECT_EQ(doc.diagText(), c.diag);
  }
}

TEST(XmlDocument, TwoTopLevelElementsAreBothIndexed) {
  CXmlDocument doc;
  // Loading reports failure, yet both top-level elements can be found.
  EXPECT_FALSE(doc.LoadFromText(u"<a/><b x='1'/>"));
  ASSERT_TRUE(doc.FindNextElement(u"a"));
  ASSERT_TRUE(doc.FindNextElement(u"b"));
  EXPECT_EQ(doc.GetAttribute(u"x"), u"1");
}

TEST(XmlDocument, UnendedElementsChildrenFollowAsSiblings) {
  CXmlDocument doc;
  EXPECT_FALSE(doc.LoadFromText(u"<r><open><c1/><c2>t</c2></r>"));
  ASSERT_TRUE(doc.FindNextElement(u"r"));
  ASSERT_TRUE(doc.EnterElement());
  std::u16string names;
  while (doc.FindNextElement(static_cast<const char16_t*>(nullptr))) names += doc.GetElementName() + u",";
  EXPECT_EQ(names, u"open,c1,c2,");
  EXPECT_EQ(doc.GetElementText(), u"t");
  // Records are numbered in document order: 0 document, 1 r, 2 open, 3 c1, 4 c2. The unended
  // element keeps only its start tag and gets no children, so c1 and c2 hang from r.
  const ElementRecord& open = doc.Record(2);
  EXPECT_TRUE(open.Has(ElementRecord::kUnendedFlag));
  EXPECT_EQ(open.length, open.startTagLength());
  EXPECT_EQ(open.firstChild, 0);
  EXPECT_EQ(doc.Record(3).parent, 1);
  // The parent's first child points back at its new last child.
  EXPECT_EQ(doc.Record(2).prevSibling, 4);
  EXPECT_TRUE(doc.Record(0).Has(ElementRecord::kIllFormedFlag));
  EXPECT_TRUE(doc.Record(1).Has(ElementRecord::kErrorInsideFlag) == false);
}

TEST(XmlDocument, ErrorInsideMovesOutOfUnendedElement) {
  CXmlDocument doc;
  // The syntax error sits inside the unended <u>, but the error-inside flag lands on r, because
  // u's contents become r's children.
  EXPECT_FALSE(doc.LoadFromText(u"<r><u><1></r>"));
  EXPECT_FALSE(doc.Record(2).Has(ElementRecord::kErrorInsideFlag));
  EXPECT_TRUE(doc.Record(1).Has(ElementRecord::kErrorInsideFlag));
}

TEST(XmlDocument, OversizedTagsStayOutOfTheIndex) {
  // A start tag longer than the record can hold is refused as a syntax error, and so is an
  // end tag; the element that end tag would have closed ends up unended.
  std::u16string longStart = u"<r><big a=\"" + std::u16string(ElementRecord::kMaxStartTagLength, u'x') +
                             u"\"/><small/></r>";
  CXmlDocument doc;
  EXPECT_FALSE(doc.LoadFromText(longStart));
  EXPECT_EQ(doc.diagText(), u"<tag_too_long type=\"start_tag\" offset=\"3\"/>");
  ASSERT_TRUE(doc.FindNextElement(u"r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement(static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(doc.GetElementName(), u"small");

  std::u16string longEnd = u"<r><a>t</a" + std::u16string(1100, u' ') + u"></r>";
  EXPECT_FALSE(doc.LoadFromText(longEnd));
  // "</a" starts at offset 7 and is too long. The closing "</r>" begins at 1111, so a's offset2 is
  // 1112.
  EXPECT_EQ(doc.diagText(), u"<tag_too_long type=\"end_tag\" offset=\"7\"/>"
                            u"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"1112\"/>");
}

TEST(XmlDocument, ManyElementsCrossSegments) {
  // More than one segment of records, reached through the sibling chain.
  std::u16string text = u"<r>";
  for (int i = 0; i < 70000; ++i) text += u"<e/>";
  text += u"<last/></r>";
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromText(text));
  // One document record, r, 70000 e elements and last.
  EXPECT_EQ(doc.recordsUsed(), 70003);
  ASSERT_TRUE(doc.FindNextElement(u"r"));
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.FindNextElement(u"last"));
  // The character offset of <last>: 3 for "<r>" plus 4 for each "<e/>".
  EXPECT_EQ(doc.Record(doc.currentRef()).start, 3 + 70000 * 4);
  // Record 70002 is index 4466 in segment 1; the segment sits in the upper 16 bits.
  EXPECT_EQ(doc.currentRef(), (1 << 16) | (70002 - 65536));
}

TEST(XmlDiagnostics, Recorder) {
  std::u16string text;
  // Flags choose which attributes are written. The string argument fills the encoding or msg
  // attribute, and the number fills length, n or count.
  AddDiagnostic(text, u"read", u"", kDiagEncoding | kDiagLength, 12);
  EXPECT_EQ(text, u"<read encoding=\"\" length=\"12\"/>");
  AddDiagnostic(text, u"bom", std::nullopt, 0);
  AddDiagnostic(text, u"file_error", u"a&b<c>\"d'", kDiagMessage | kDiagNumberN, -1);
  AddDiagnostic(text, u"nulls_removed", std::nullopt, kDiagCount, 3);
  // With kDiagUpdate, the earlier read entry has its encoding replaced and keeps its length. When
  // no entry with that name exists, nothing is added.
  AddDiagnostic(text, u"read", u"UTF-8", kDiagEncoding | kDiagUpdate);
  AddDiagnostic(text, u"missing", u"x", kDiagEncoding | kDiagUpdate);
  EXPECT_EQ(text, u"<read encoding=\"UTF-8\" length=\"12\"/><bom/>"
                  u"<file_error msg=\"a&amp;b&lt;c&gt;&quot;d&apos;\" n=\"-1\"/>"
                  u"<nulls_removed count=\"3\"/>");
  // The cap: entries stop once the text reaches 1000 characters.
  while (text.size() < 1000) AddDiagnostic(text, u"lone_end_tag", u"name", 0, 1234567);
  const std::u16string full = text;
  AddDiagnostic(text, u"bom", std::nullopt, 0);
  EXPECT_EQ(text, full);
  EXPECT_LT(text.size(), 1000u + 50u);
}

TEST(XmlDiagnostics, ManySyntaxErrorsReachDiagnosticsOnceEachUntilTheCap) {
  // Each "<1>" is a syntax error at offsets 3, 6, 9 and so on. 100 such entries would exceed the
  // cap, so the text stops between 1000 and 1100 characters.
  std::u16string text = u"<r>";
  for (int i = 0; i < 100; ++i) text += u"<1>";
  text += u"</r>";
  CXmlDocument doc;
  EXPECT_FALSE(doc.LoadFromText(text));
  const std::u16string& diag = doc.diagText();
  EXPECT_EQ(diag.substr(0, 60), u"<first_tag_syntax offset=\"3\"/><first_tag_syntax offset=\"6\"/>");
  EXPECT_GE(diag.size(), 1000u);
  EXPECT_LT(diag.size(), 1100u);
}

}  // namespace
