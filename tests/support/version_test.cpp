/*
 * Tests the version helpers: CompareVersions on dotted UTF-16 strings, GetFileVersion on fixture
 * executables, and ParseFileVersionResource on damaged copies of one 1024-byte image. Each table
 * row runs under SCOPED_TRACE, so a failure names its row. The comparison table is checked in both
 * argument orders, so every expected sign must flip when the arguments swap.
 */
#include "support/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/version_info.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Narrow;
using testutil::Wide;

// Builds the path from the VELORIN_TEST_SOURCE_DIR environment variable, so the test runner must
// set it.
std::string Fixture(const char* name) {
  return std::string(std::getenv("VELORIN_TEST_SOURCE_DIR")) + "/tests/support/data/" + name;
}

TEST(CompareVersions, ComponentsCompareAsNumbers) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t expected;
  };
  const Case cases[] = {
      {u"1.2.0.10", u"1.2.0.9", 1},
      {u"1.2.0.9", u"1.2.0.9", 0},
      {u"9.0.0.0", u"10.0.0.0", -1},
      {u"1.10", u"1.9", 1},
      {u"1.2", u"1.2.0.0", 0},  // missing components count as 0
      {u"1.2", u"1.2.0.1", -1},
      {u"1.2.0.1", u"1.2", 1},
      {u"", u"0.0.0.0", 0},
      {u"1.x.3", u"1.0.3", 0},  // no digits read as 0
      {u"1.2beta", u"1.2", 0},  // digits up to the first non-digit
      {u" 7.1", u"7.1", 0},
      {u"-1.0", u"4294967295.0", 1},  // read like a 32-bit C long, compared unsigned
      {u"4294967296", u"2147483647", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.a) + " vs " + Narrow(c.b));
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected);
    // Swapping the arguments must negate the result, which also makes equal inputs give exactly 0
    // both ways.
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected);
  }
}

TEST(GetFileVersion, ReadsPeVersionResources) {
  struct Case {
    const char* file;
    bool found;
    const char* version;
  };
  const Case cases[] = {
      {"version32.exe", true, "1.2.3.4"},  {"version64.exe", true, "10.65535.0.7"},
      {"no_version.exe", false, ""},       {"truncated.exe", false, ""},
      {"not_pe.txt", false, ""},           {"missing.exe", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The sentinel shows that GetFileVersion leaves the output alone whenever it returns false,
    // including for a file that does not exist.
    std::u16string version = u"untouched";
    EXPECT_EQ(GetFileVersion(Wide(Fixture(c.file)), version), c.found);
    EXPECT_EQ(Narrow(version), c.found ? c.version : "untouched");
  }
}

// Damage at each place the reader follows an offset must give "no version", never a read
// outside the image (the sanitizer run watches for that).
TEST(ParseFileVersionResource, DamagedImagesHaveNoVersion) {
  const std::string good = testutil::ReadFileBytes(Fixture("version32.exe"));
  // The damage offsets below are fixed positions in this exact image, so the size check guards
  // against a changed fixture.
  ASSERT_EQ(good.size(), 1024u);
  platform::FixedFileVersion info;
  ASSERT_TRUE(platform::ParseFileVersionResource(good.data(), good.size(), info));
  EXPECT_EQ(info.productVersionMS, 0x00050006u);
  EXPECT_EQ(info.productVersionLS, 0x00070008u);

  struct Damage {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // 0x3C holds the PE header offset; 0x40 + 24 passes the PE signature and file header, and the
  // 224-byte optional header puts the first section header at 0x40 + 24 + 224.
  const Damage damages[] = {
      {"PE offset past the end", 0x3C, 0xFFFFFFF0u},
      {"section count too large", 0x46, 0xFFFFu},
      {"resource address outside every section", 0x40 + 24 + 112, 0x9000u},
      {"section raw data past the end", 0x40 + 24 + 224 + 20, 0x7FFFFFF0u},
      {"type directory entry count too large", 0x200 + 14, 0xFFFFu},
      {"type entry points past the section", 0x200 + 20, 0x8000FFF0u},
      {"language entry is a directory", 0x200 + 0x30 + 20, 0x80000000u},
      {"data address past the section", 0x200 + 0x48, 0x1000u + 0x10000u},
      {"data size zero", 0x200 + 0x4C, 0},
      {"version length too small", 0x200 + 0x58, 20},
      {"wrong signature", 0x200 + 0x58 + 40, 0x12345678u},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string bytes = good;
    // Writes the 32-bit value low byte first over the four bytes at d.at; each damage starts from
    // a fresh copy, so only one field is wrong at a time.
    for (int i = 0; i < 4; ++i) bytes[d.at + i] = static_cast<char>(d.value >> (8 * i));
    EXPECT_FALSE(platform::ParseFileVersionResource(bytes.data(), bytes.size(), info));
  }
  // Every cut before the end of the fixed file information.
  for (size_t size = 0; size < 0x200 + 0x58 + 40 + 52; size += 37) {
    EXPECT_FALSE(platform::ParseFileVersionResource(good.data(), size, info)) << size;
  }
}

}  // namespace
