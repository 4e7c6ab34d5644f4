/*
 * Drives the low-level scanner directly through a ScanCursor: NextNode steps over the text one
 * node at a time, returns a NodeKind and fills a ScannedNode with its length and any syntax
 * errors, until kNodeEndOfText. Scan collects the kind and length pairs, and Describe renders them
 * as "kind:length " so a case can compare a whole run as one string. The other tests set cursor
 * fields by hand: an inclusive tokenStart/tokenEnd span for NameMatches, and a next offset for
 * FindAttributeToken, which on success leaves the value as the cursor's token and may set
 * kQuotedValue.
 */
#include "xml/xml_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/format.h"
#include "support_lib/test_util.h"

namespace {

struct Node {
  NodeKind kind;
  int32_t length;
};

// The cursor starts at offset 0 with default fields. When errors is given, each syntax error is
// appended to it as an XML fragment. emptyTag takes isEmptyTag only from the first node, because
// the single ScannedNode is overwritten by every later call.
std::vector<Node> Scan(const std::u16string& text, std::u16string* errors = nullptr,
                       bool* emptyTag = nullptr) {
  ScanCursor cursor;
  cursor.text = text.c_str();
  ScannedNode node;
  node.errorText = errors;
  std::vector<Node> nodes;
  for (;;) {
    NodeKind kind = NextNode(cursor, node);
    if (kind == kNodeEndOfText) break;
    if (emptyTag && nodes.empty()) *emptyTag = node.isEmptyTag();
    nodes.push_back({kind, node.length});
  }
  return nodes;
}

std::string Describe(const std::vector<Node>& nodes) {
  std::string out;
  for (const auto& n : nodes) out += std::to_string(n.kind) + ":" + std::to_string(n.length) + " ";
  return out;
}

TEST(XmlScanner, NodeKindsAndLengths) {
  struct Case {
    const char16_t* text;
    const char* expected;  // kind:length per node
    const char16_t* errors;
  };
  // Read from the cases: kind 1 is a start tag (EmptyElementTags confirms kNodeStartTag), 0 an end
  // tag, 2 text, 4 a whitespace-only run, 8 CDATA, 16 a declaration, 32 a comment, 64 a doctype
  // and -1 a malformed node whose length covers what it consumed. A quoted '>' does not end a tag,
  // but an unquoted one does. The doctype's internal subset swallows quoted '>', comments and
  // processing instructions. After a malformed '<', scanning resumes at its '>' or just before the
  // next '<'.
  const Case cases[] = {
      {u"<a>", "1:3 ", u""},
      {u"<a b=\"x>y\">t</a>", "1:11 2:1 0:4 ", u""},
      {u"<a b=x>y>", "1:7 2:2 ", u""},
      {u"<!-->", "32:5 ", u""},
      {u"<!---->x", "32:7 2:1 ", u""},
      {u"<?xml version=\"1.0\"?><r/>", "16:21 1:4 ", u""},
      {u"<![CDATA[a<b>]]>", "8:16 ", u""},
      {u"  \r\n\t<a/>", "4:5 1:4 ", u""},
      {u"  x <a/>", "2:4 1:4 ", u""},
      {u"a>b<c/>", "2:2 2:1 1:4 ", u""},
      {u"</a x y>", "0:8 ", u""},
      {u"<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- c > d --><?pi x?><!ATTLIST r a CDATA 'q>'>]><r/>",
       "64:79 1:4 ", u""},
      {u"<1a>b", "-1:4 2:1 ", u"<first_tag_syntax offset=\"0\"/>"},
      {u"< a><b/>", "-1:4 1:4 ", u"<first_tag_syntax offset=\"0\"/>"},
      {u"<-x<b/>", "-1:3 1:4 ", u"<first_tag_syntax offset=\"0\"/>"},
      {u"<!x>", "-1:4 ", u"<exclamation_tag_syntax offset=\"0\"/>"},
      {u"<!-x>", "-1:5 ", u"<comment_tag_syntax offset=\"0\"/>"},
      {u"<![x>", "-1:5 ", u"<cdata_section_syntax offset=\"0\"/>"},
      {u"x<!-- never", "2:1 -1:10 ", u"<unterminated_tag_syntax type=\"comment\" offset=\"1\"/>"},
      {u"<", "-1:1 ", u"<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>"},
      {u"<a b='>", "-1:7 ", u"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>"},
      {u"</a", "-1:3 ", u"<unterminated_tag_syntax type=\"end_tag\" offset=\"0\"/>"},
      {u"<![CDATA[x", "-1:10 ", u"<unterminated_tag_syntax type=\"cdata_section\" offset=\"0\"/>"},
      {u"<?pi >", "-1:6 ", u"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"0\"/>"},
      {u"<!DOCTYPE x [", "-1:13 ", u"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>"},
      {u"<!DOCTYPE x [<!x>]><r/>", "64:19 1:4 ", u"<doctype_tag_syntax offset=\"0\"/>"},
      {u"<!DOCTYPE x [<!x <r/>", "-1:17 1:4 ", u"<doctype_tag_syntax offset=\"0\"/>"},
      {u"<1<2", "-1:2 -1:2 ",
       u"<first_tag_syntax offset=\"0\"/><first_tag_syntax offset=\"2\"/>"
       u"<unterminated_tag_syntax type=\"tag\" offset=\"2\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Narrow(c.text));
    std::u16string errors;
    EXPECT_EQ(Describe(Scan(c.text, &errors)), c.expected);
    EXPECT_EQ(errors, c.errors);
  }
}

// An empty-element tag needs '/' right before '>'. After an unquoted value the slash joins the
// value unless whitespace separates them, so b=c/> and path=C:/x/> are not empty. A slash right
// after '=' with no value, or inside quotes, is handled as shown.
TEST(XmlScanner, EmptyElementTags) {
  struct Case {
    const char16_t* text;
    bool empty;
  };
  const Case cases[] = {
      {u"<a/>", true},          {u"<a />", true},          {u"<a b=\"c\"/>", true},
      {u"<a b=c />", true},     {u"<a b=/>", true},        {u"<a b=c/>", false},
      {u"<a path=C:/x/>", false}, {u"<a b='/'>", false},   {u"<a>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Narrow(c.text));
    // Starts from the opposite of the expected value, so a scan that never writes the flag makes
    // the check fail.
    bool empty = !c.empty;
    auto nodes = Scan(c.text, nullptr, &empty);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].kind, kNodeStartTag);
    EXPECT_EQ(empty, c.empty);
  }
}

// NameMatches compares the inclusive token span with the start of name. It holds when name ends
// there or goes on with a non-name character such as '/', '[', '=', ']' or a space, and fails when
// name runs on with name characters or stops short. Case counts unless kIgnoreCase is set.
TEST(XmlScanner, NameMatches) {
  std::u16string text = u"Server Serv ServerX server Ünit";
  auto tokenAt = [&](int32_t start, int32_t length, uint32_t flags = 0) {
    ScanCursor c;
    c.text = text.c_str();
    c.tokenStart = start;
    c.tokenEnd = start + length - 1;
    c.flags = flags;
    return c;
  };
  ScanCursor server = tokenAt(0, 6);
  for (const char16_t* name : {u"Server", u"Server/x", u"Server[1]", u"Server=", u"Server]",
                               u"Server y"})
    EXPECT_TRUE(NameMatches(server, name)) << testutil::Narrow(name);
  EXPECT_FALSE(NameMatches(server, u"ServerX"));
  EXPECT_FALSE(NameMatches(server, u"Serve"));
  EXPECT_FALSE(NameMatches(server, u"server"));
  EXPECT_FALSE(NameMatches(tokenAt(7, 4), u"Server"));
  EXPECT_FALSE(NameMatches(tokenAt(12, 7), u"Server"));
  // With kIgnoreCase, ASCII letters fold, so the lower-case token at offset 20 matches SERVER.
  EXPECT_TRUE(NameMatches(tokenAt(20, 6, ScanCursor::kIgnoreCase), u"SERVER"));
  // Past a non-ASCII pair the comparison is exact, even with the flag.
  EXPECT_TRUE(NameMatches(tokenAt(27, 4, ScanCursor::kIgnoreCase), u"ÜNIT") == false);
  EXPECT_TRUE(NameMatches(tokenAt(27, 4, ScanCursor::kIgnoreCase), u"Ünit"));
}

// The search starts at cursor.next, just past '<'. As the cases show, the first of duplicate names
// wins, and a name inside another attribute's value is skipped. Spaces around '=' are allowed, and
// a bare attribute yields its own name as an unquoted value. x= with no value is found empty, and
// the element name is never taken for an attribute.
TEST(XmlScanner, FindAttributeToken) {
  struct Case {
    const char16_t* tag;  // scanned from just after '<'
    const char16_t* name;
    bool found;
    const char16_t* value;
    bool quoted;
  };
  const Case cases[] = {
      {u"<a x=\"1\" y='2'>", u"y", true, u"2", true},
      {u"<a x = \"1\">", u"x", true, u"1", true},
      {u"<a x=1 y=2>", u"x", true, u"1", false},
      {u"<a x=1>", u"x", true, u"1", false},
      {u"<a x=\"1\" x=\"2\">", u"x", true, u"1", true},
      {u"<a a=\"self\">", u"a", true, u"self", true},
      {u"<a checked>", u"checked", true, u"checked", false},
      {u"<a checked y=1>", u"checked", true, u"checked", false},
      {u"<a x=\"1\">", u"z", false, u"", false},
      {u"<a x=\"y=z\" z=3>", u"z", true, u"3", false},
      {u"<a x=>", u"x", true, u"", false},
      {u"<a/>", u"a", false, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testutil::Narrow(c.tag) + " " + testutil::Narrow(c.name));
    std::u16string text = c.tag;
    ScanCursor cursor;
    cursor.text = text.c_str();
    cursor.next = 1;
    ASSERT_EQ(FindAttributeToken(cursor, c.name), c.found);
    if (!c.found) continue;
    EXPECT_EQ(std::u16string(cursor.token()), c.value);
    EXPECT_EQ((cursor.flags & ScanCursor::kQuotedValue) != 0, c.quoted);
  }
}

// A miss leaves next at the end of the attributes, here offset 11, the '/' of '/>'.
TEST(XmlScanner, FailedAttributeSearchLeavesInsertPoint) {
  std::u16string text = u"<read x=\"1\"/>";
  ScanCursor cursor;
  cursor.text = text.c_str();
  cursor.next = 1;
  EXPECT_FALSE(FindAttributeToken(cursor, u"y"));
  EXPECT_EQ(cursor.next, 11);  // just after the closing quote
}

}  // namespace
