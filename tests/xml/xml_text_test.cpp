/*
 * Unit tests for the text helpers under the XML reader: entity decoding and escaping, charset-name
 * lookup, the bucketed charset and entity tables, UTF-8 validation, UTF-32 conversion and
 * detection of an encoding declared in an XML declaration or HTML meta tag. Each test feeds one
 * free function or table a list of cases and compares results. The table test also walks the raw
 * bucket strings to check their packed layout against the lookup functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support_lib/test_util.h"
#include "xml/charset_table.h"
#include "xml/entity_table.h"
#include "xml/markup_text.h"
#include "xml/text_encoding.h"

namespace {

using testutil::Narrow;

// Only well-formed references ending in ';' are replaced. Anything else stays as written: zero
// code points, unknown or miscased names, non-ASCII names, code points above 0x10FFFF and a final
// reference lacking ';'. A numeric reference stops at its first non-digit, and the rest up to ';'
// is dropped, so &#65xyz; gives just A. In &&amp; the lone '&' stays and the reference after it
// decodes.
TEST(XmlText, DecodeText) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"&#65;&#x41;&#X41;", u"AAA"},
      {u"&#x1F600;", u"\U0001F600"},
      {u"&#0; &#x0;", u"&#0; &#x0;"},
      {u"&nosuch; &AMP; &Amp;", u"&nosuch; &AMP; &Amp;"},
      {u"&apos;&quot;&lt;&gt;&amp;", u"'\"<>&"},
      {u"&eacute;&Eacute;&thetasym;&euro;", u"éÉϑ€"},
      {u"&#65xyz;", u"A"},
      {u"&#0000065;", u"A"},       // ';' is the tenth character after '&'
      {u"&#000000065;", u"&#000000065;"},  // too long before ';'
      {u"& amp; a&b", u"& amp; a&b"},
      {u"&é;", u"&é;"},
      {u"&#x110000;", u"&#x110000;"},
      {u"tail &amp", u"tail &amp"},
      {u"&&amp;", u"&&"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.in));
    EXPECT_EQ(DecodeText(c.in), c.out);
  }
}

// The flag decides whether both quote characters are escaped too; &, < and > are escaped either
// way.
TEST(XmlText, EscapeMarkup) {
  EXPECT_EQ(EscapeMarkup(u"a&b<c>d\"e'f", true), u"a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(EscapeMarkup(u"a&b<c>d\"e'f", false), u"a&amp;b&lt;c&gt;d\"e'f");
}

// Empty gives 0, while an unknown or 100-character name gives -1. Most names ignore case, a
// trailing space and a misspelling still resolve, and an alias with a year suffix maps like its
// base name. UTF-32 names differ by case: the upper-case forms share one value, while the
// lower-case forms map to two others.
TEST(XmlText, CodePageFromName) {
  struct Case {
    const char16_t* name;
    int32_t codePage;
  };
  const Case cases[] = {
      {u"", 0},
      {u"UTF-8", 65001},
      {u"gb2312", 936},
      {u"GB2312", 936},
      {u"Shift_JIS", 932},
      {u"shifft_jis", 932},
      {u"cp1256 ", 1256},
      {u"iso_8859-1:1987", 28591},
      {u"UTF-32", 65005},
      {u"UTF-32BE", 65005},
      {u"utf-32be", 12001},
      {u"utf-32", 12000},
      {u"x-unknown", -1},
      {u"extended_unix_code_packed_format_for_japanese", 20932},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(CodePageFromName(c.name), c.codePage);
  }
  EXPECT_EQ(CodePageFromName(std::u16string(100, u'a')), -1);
}

TEST(XmlText, TablesHoldEveryEntryInItsBucket) {
  // Each entry must sit in the bucket its name hashes to, or lookups miss it.
  auto check = [](const char16_t* const* buckets, int count, int lengthDigits, int valueDigits,
                  int32_t (*find)(std::u16string_view)) {
    int entries = 0;
    for (int b = 0; b < count; ++b) {
      // A bucket is a run of packed entries ended by a zero unit. Each entry holds lengthDigits
      // decimal digits for the name length, then valueDigits units of value, then the name. The
      // bucket is the sum of the name's code units modulo the bucket count. The returned totals
      // fix the entry counts at 365 charsets and 253 entities.
      for (const char16_t* p = buckets[b]; *p;) {
        size_t length = 0;
        for (int i = 0; i < lengthDigits; ++i) length = length * 10 + (p[i] - u'0');
        std::u16string_view name(p + lengthDigits + valueDigits, length);
        unsigned sum = 0;
        for (char16_t c : name) sum += c;
        EXPECT_EQ(static_cast<int>(sum % count), b) << Narrow(name);
        EXPECT_GE(find(name), 0) << Narrow(name);
        ++entries;
        p += lengthDigits + valueDigits + length;
      }
    }
    return entries;
  };
  EXPECT_EQ(check(CharsetTable::kBuckets, CharsetTable::kBucketCount, 2, 5, CharsetTable::Find), 365);
  EXPECT_EQ(check(EntityTable::kBuckets, EntityTable::kBucketCount, 1, 4, EntityTable::Find), 253);
}

// Stray continuation bytes and the two-byte C0 80 form are accepted. A lead byte with too few
// continuation bytes, a non-continuation byte after a lead, or a five-byte lead fails.
TEST(XmlText, Utf8Check) {
  struct Case {
    const char* bytes;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},         {"\xC3\xA9", true},       {"\xE4\xB8\xAD", true},
      {"\xF0\x9F\x98\x80", true}, {"\x80\x80", true},    {"\xC0\x80", true},
      {"\xC3", false},         {"\xC3x", false},          {"\xF8\x80\x80\x80\x80", false},
      {"\xE4\xB8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(IsValidUtf8(reinterpret_cast<const uint8_t*>(c.bytes), std::strlen(c.bytes)), c.valid);
  }
}

// With a null output, Convert returns the units needed: 5 UTF-16 units for 4 code points, since
// the emoji needs a surrogate pair. 0x110000 is out of range and comes out as '?'. With a null
// target name the output is still UTF-16 here, and capacity is unchanged. To UTF-8 the same code
// points take 1+2+4+1 = 8 bytes.
TEST(XmlText, ConvertUtf32Units) {
  const uint32_t units[] = {u'A', 0xE9, 0x1F600, 0x110000};
  EncodingConverter conv;
  conv.source = u"UTF-32";
  conv.data = units;
  conv.count = 4;
  EXPECT_EQ(Convert(conv, nullptr, u"UTF-16"), 5);
  std::u16string out(5, u'\0');
  conv.capacity = 5;
  EXPECT_EQ(Convert(conv, out.data(), nullptr), 5);
  EXPECT_EQ(out, u"Aé\U0001F600?");
  EXPECT_EQ(conv.capacity, 5);

  std::string utf8(8, '\0');
  conv.capacity = 8;
  EXPECT_EQ(Convert(conv, utf8.data(), u"UTF-8"), 8);
  EXPECT_EQ(utf8, "A\xC3\xA9\xF0\x9F\x98\x80?");
}

// A declaration counts only at offset 0, so a leading space hides it; it may spell xml in either
// case and give attributes in any order. A meta charset counts from http-equiv Content-Type with
// charset in content, in either attribute order, with spaces around '=' allowed. A meta after
// </head> or under <body>, or one with no charset, yields empty.
TEST(XmlText, DetectDeclaredEncoding) {
  struct Case {
    const char16_t* text;
    const char16_t* encoding;
  };
  const Case cases[] = {
      {u"<?xml version=\"1.0\" encoding=\"gb2312\"?><r/>", u"gb2312"},
      {u"<?XML encoding='Big5' version=\"1.0\"?>", u"Big5"},
      {u"<?xml version=\"1.0\"?><r/>", u""},
      {u" <?xml encoding=\"x\"?>", u""},
      {u"<html><head><META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=windows-1251\">",
       u"windows-1251"},
      {u"<html><head><meta content='text/html;charset = koi8-r' http-equiv='Content-Type'>",
       u"koi8-r"},
      {u"<html><head></head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=x\">", u""},
      {u"<body><meta http-equiv=\"Content-Type\" content=\"text/html; charset=x\">", u""},
      {u"<html><meta name=\"a\"><meta http-equiv=\"Content-Type\" content=\"text/html\">", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(DetectDeclaredEncoding(c.text), c.encoding);
  }
}

}  // namespace
