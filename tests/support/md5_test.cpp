/*
 * Checks CMD5 against the standard MD5 test strings, against md5sum for a large file, and for the
 * cases where no file digest is produced. Md5Hex feeds the data through Init, Update and Final in
 * pieces of a chosen size. The digest must therefore be the same whether the input arrives byte by
 * byte, in uneven pieces, in exact 64-byte blocks or all at once. DigestToHex writes upper-case
 * hex.
 */
#include "support/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Narrow;
using testutil::TempDir;
using testutil::Wide;

std::string Md5Hex(std::string_view data, size_t piece) {
  CMD5 md5;
  md5.Init();
  // The last piece is whatever remains. For example, 26 bytes in pieces of 7 arrive as 7, 7, 7 and
  // 5. Empty input calls Update zero times.
  for (size_t at = 0; at < data.size(); at += piece) {
    md5.Update(data.data() + at, std::min(piece, data.size() - at));
  }
  uint8_t digest[16];
  md5.Final(digest);
  return Narrow(DigestToHex(digest));
}

TEST(MD5, Rfc1321VectorsInAnyPieces) {
  const std::string digits =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const std::pair<std::string, const char*> cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {digits, "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [text, expected] : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) {
      SCOPED_TRACE(text + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(Md5Hex(text, piece), expected);
    }
  }
}

TEST(MD5, LargeFileMatchesMd5sum) {
  TempDir dir;
  std::string data(5 * 1024 * 1024 + 333, '\0');
  // A fixed seed makes every run hash the same 5 MiB plus 333 bytes. Each byte is taken from the
  // generator's top eight bits, whose pattern repeats far less often than its low bits.
  uint32_t x = 12345;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  testutil::WriteFileBytes(dir.file("big.bin"), data);
  const std::string command =
      "md5sum '" + dir.file("big.bin") + "' > '" + dir.file("sum.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // md5sum starts its output with the 32 hex characters of the digest. They are upper-cased
  // because DigestToHex writes upper case.
  std::string expected = testutil::ReadFileBytes(dir.file("sum.txt")).substr(0, 32);
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  CMD5 md5;
  std::u16string digest;
  ASSERT_TRUE(md5.GetFileMD5(Wide(dir.file("big.bin")), digest));
  EXPECT_EQ(Narrow(digest), expected);
}

TEST(MD5, NoDigestForMissingFileOrOneHeldByAWriter) {
  TempDir dir;
  CMD5 md5;
  std::u16string digest = u"unchanged";
  EXPECT_FALSE(md5.GetFileMD5(Wide(dir.file("missing")), digest));
  testutil::WriteFileBytes(dir.file("busy"), "");
  platform::File writer;
  ASSERT_TRUE(writer.Open(Wide(dir.file("busy")), platform::FileAccess::Write,
                          platform::FileShare::Read, platform::FileDisposition::OpenExisting));
  // While a writer holds the file open, no digest is produced and the output string keeps its old
  // text.
  EXPECT_FALSE(md5.GetFileMD5(Wide(dir.file("busy")), digest));
  EXPECT_EQ(digest, u"unchanged");
  writer.Close();
  ASSERT_TRUE(md5.GetFileMD5(Wide(dir.file("busy")), digest));
  // Once the writer closes, the empty file hashes to the digest of empty input.
  EXPECT_EQ(digest, u"D41D8CD98F00B204E9800998ECF8427E");
}

}  // namespace
