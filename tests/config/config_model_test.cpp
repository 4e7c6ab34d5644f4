/*
 * Checks the update configuration model: the keyword tables, the defaults and setters of each
 * record, the order of the configuration lists, and the check on relative names. Keyword cases go
 * through one template that names the table and the text on failure, so one long list per table is
 * enough. Record tests build records directly and call setters one after another, to fix which
 * earlier value a later call keeps or clears. The path check gets texts with both kinds of slash,
 * drive prefixes and embedded NUL characters, to pin down which forms count as staying inside
 * their folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config_keywords.h"
#include "config/safe_relative_path.h"
#include "config/update_config.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Narrow;

// One input text and the value its parser must return. The value is held as int64_t so that enum
// results, the root values above INT_MAX and the negative icon index all compare in one EXPECT_EQ.
struct KeywordCase {
  std::u16string text;
  int64_t expected;
};

// Every keyword of every table, in small letters, in capitals and mixed, plus the near misses
// that must give 0: white space around the word, the empty text, and a word from another table.
template <typename Parse>
void CheckKeywords(const char* table, Parse parse, const std::vector<KeywordCase>& cases) {
  for (const KeywordCase& c : cases) {
    // The trace names the table and the text, so a failing case in a long list can be found;
    // Narrow makes the UTF-16 text printable.
    SCOPED_TRACE(std::string(table) + " \"" + Narrow(c.text) + "\"");
    // The cast lets the same comparison serve enum, unsigned and signed results; for example,
    // HKEY_CLASSES_ROOT must come back as 0x80000000.
    EXPECT_EQ(static_cast<int64_t>(parse(c.text)), c.expected);
  }
}

// Each table needs the whole text to match, in any case, and gives 0 otherwise. "autox" shows that
// a prefix is not enough, " auto" and "working\n" show that nothing is trimmed, and "stop" under
// ItemOperation shows that a word from one table is unknown to another.
TEST(ConfigKeywordsTest, EachTableMapsWholeTextIgnoringCase) {
  CheckKeywords("NetworkType", ParseNetworkType,
                {{u"auto", 2},
                 {u"telcom", 3},
                 {u"unicom", 4},
                 {u"mobile", 5},
                 {u"MOBILE", 5},
                 {u"tietong", 6},
                 {u"TieTong", 6},
                 {u"", 0},
                 {u"1", 0},
                 {u"wifi", 0},
                 {u" auto", 0},
                 {u"auto ", 0},
                 {u"autox", 0}});
  // The values here are not consecutive: no word in this table maps to 4.
  CheckKeywords("TargetFolder", ParseTargetFolder,
                {{u"working", 1},
                 {u"windows", 2},
                 {u"system", 3},
                 {u"desktop", 5},
                 {u"QuickLaunch", 6},
                 {u"temp", 0},
                 {u"temporary", 0},
                 {u"", 0},
                 {u"working\n", 0}});
  CheckKeywords("ItemOperation", ParseItemOperation,
                {{u"append", 1}, {u"DELETE", 2}, {u"Update", 3}, {u"stop", 0}, {u"", 0}});
  CheckKeywords("ProcessOperation", ParseProcessOperation,
                {{u"stop", 1},
                 {u"STOP", 1},
                 {u"start", 2},
                 {u"stop ", 0},
                 {u"\nstop\n", 0},
                 {u"append", 0},
                 {u"", 0}});
  CheckKeywords("ProcessMethod", ParseProcessMethod,
                {{u"closewindow", 1},
                 {u"TerminateProcess", 2},
                 {u"createprocess", 3},
                 {u"close window", 0},
                 {u"", 0}});
  CheckKeywords(
      "RegistryItemType", ParseRegistryItemType,
      {{u"folder", 1}, {u"item_string", 2}, {u"ITEM_DWORD", 3}, {u"item string", 0}, {u"", 0}});
  // Only the five full key names are known. The short form HKLM and HKEY_PERFORMANCE_DATA both
  // give 0, like any unknown word.
  CheckKeywords("root", ParseRegistryRoot,
                {{u"HKEY_CLASSES_ROOT", 0x80000000},
                 {u"HKEY_CURRENT_USER", 0x80000001},
                 {u"hkey_local_machine", 0x80000002},
                 {u"HKEY_USERS", 0x80000003},
                 {u"HKEY_CURRENT_CONFIG", 0x80000005},
                 {u"HKLM", 0},
                 {u"HKEY_PERFORMANCE_DATA", 0},
                 {u"", 0}});
  // Only "true" in some mix of cases gives 1. "false", "1" and "yes" all give the same 0 as an
  // unknown word.
  CheckKeywords("flag", ParseFlag,
                {{u"true", 1},
                 {u"TRUE", 1},
                 {u"tRuE", 1},
                 {u" true", 0},
                 {u"true ", 0},
                 {u"1", 0},
                 {u"yes", 0},
                 {u"false", 0},
                 {u"", 0}});
}

// Unlike the tables above, this parser reads a number. Empty text gives -1, but text with no
// leading digits gives 0. Leading white space is skipped and reading stops at the first non-digit
// ("12px" gives 12, "4 2" gives 4). A sign must touch the digits ("- 1" gives 0), and values out
// of range clamp to INT_MAX or INT_MIN.
TEST(ConfigKeywordsTest, IconIndexReadsLeadingIntegerLikeTheCLibrary) {
  CheckKeywords("iconindex", ParseIconIndex,
                {{u"", -1},
                 {u"3", 3},
                 {u"-2", -2},
                 {u"+7", 7},
                 {u"0", 0},
                 {u"abc", 0},
                 {u"-", 0},
                 {u" ", 0},
                 {u"12px", 12},
                 {u"  \t42", 42},
                 {u"4 2", 4},
                 {u"- 1", 0},
                 {u"2147483647", INT_MAX},
                 {u"99999999999999999999", INT_MAX},
                 {u"-2147483648", INT_MIN},
                 {u"-99999999999999999999", INT_MIN}});
}

// Default-constructed records: a server starts disabled with no network type, an update file
// starts needing an update, and a shortcut's icon index starts at -1. Each operation record
// reports its kind through GetUpdateType with no setup.
TEST(ConfigModelTest, RecordsStartWithTheirDefaults) {
  CUpdateConfig_DownloadServer server;
  EXPECT_EQ(server.networkType, NetworkType::None);
  EXPECT_FALSE(server.enable);
  EXPECT_TRUE(server.url.empty());

  CUpdateConfig_UpdateFile file;
  EXPECT_TRUE(file.needUpdate);
  EXPECT_FALSE(file.updater);
  EXPECT_TRUE(file.downloadFile.empty());

  CUpdateConfig_Operation_Process process;
  EXPECT_EQ(process.GetUpdateType(), UpdateType::Process);
  EXPECT_EQ(process.operation, ProcessOperation::None);
  EXPECT_EQ(process.method, ProcessMethod::None);

  CUpdateConfig_Operation_File fileOp;
  EXPECT_EQ(fileOp.GetUpdateType(), UpdateType::File);
  EXPECT_EQ(fileOp.target, TargetFolder::None);
  EXPECT_FALSE(fileOp.overwrite);
  EXPECT_TRUE(fileOp.backupFile.empty());

  CUpdateConfig_Operation_Registry registry;
  EXPECT_EQ(registry.GetUpdateType(), UpdateType::Registry);
  EXPECT_EQ(registry.root, 0u);

  CUpdateConfig_Operation_ShortCut shortcut;
  EXPECT_EQ(shortcut.GetUpdateType(), UpdateType::ShortCut);
  EXPECT_EQ(shortcut.iconIndex, -1);
  EXPECT_EQ(shortcut.operation, ItemOperation::None);
}

// SetUrl drops at most one slash, and only as the very last character: "files//" keeps one slash
// and "/" becomes empty. Nothing is trimmed, so a space after the slash stops the drop.
TEST(ConfigModelTest, UrlSetterDropsExactlyOneTrailingSlash) {
  const struct {
    std::u16string text, url;
  } cases[] = {
      {u"http://a.example/files/", u"http://a.example/files"},
      {u"http://a.example/files//", u"http://a.example/files/"},
      {u"http://a.example/files", u"http://a.example/files"},
      {u"/", u""},
      {u"", u""},
      {u" http://a.example/ ", u" http://a.example/ "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // A fresh server per case, so no url from an earlier case is left behind.
    CUpdateConfig_DownloadServer server;
    server.SetUrl(c.text);
    EXPECT_EQ(server.url, c.url);
  }
}

// Each keyword setter resets its field before matching, so an unknown word leaves None or false.
// SetRoot instead changes root only when the word is known.
TEST(ConfigModelTest, KeywordSettersResetBeforeMatchingButRootKeepsItsValue) {
  // A second, unknown word must not leave the first word's value behind...
  CUpdateConfig_Operation_Process process;
  process.SetOperation(u"STOP");
  EXPECT_EQ(process.operation, ProcessOperation::Stop);
  process.SetOperation(u"halt");
  EXPECT_EQ(process.operation, ProcessOperation::None);

  CUpdateConfig_DownloadServer server;
  server.SetEnable(u"True");
  EXPECT_TRUE(server.enable);
  // "1" is not a flag word, so enable goes back to false instead of staying true.
  server.SetEnable(u"1");
  EXPECT_FALSE(server.enable);

  // ...except the root, which only ever takes a known key.
  CUpdateConfig_Operation_Registry registry;
  registry.SetRoot(u"hkey_local_machine");
  EXPECT_EQ(registry.root, kRegistryRootLocalMachine);
  // HKLM parses to 0 in the root table, yet root still holds the local machine value set above.
  registry.SetRoot(u"HKLM");
  EXPECT_EQ(registry.root, kRegistryRootLocalMachine);

  CUpdateConfig_Operation_ShortCut shortcut;
  shortcut.SetIconIndex(u"5");
  // Empty text parses to -1, which replaces the earlier 5.
  shortcut.SetIconIndex(u"");
  EXPECT_EQ(shortcut.iconIndex, -1);
}

// AddServer takes ownership and returns the raw pointer. After 100 additions, the list must still
// hold the servers in insertion order, and each stored pointer must be the one returned when it
// was added.
TEST(ConfigModelTest, ListsKeepOrderAndRecordAddressesStayPut) {
  CUpdateConfig config;
  std::vector<CUpdateConfig_DownloadServer*> added;
  for (int i = 0; i < 100; ++i) {
    auto server = std::make_unique<CUpdateConfig_DownloadServer>();
    server->SetName(testutil::Wide(std::to_string(i)));
    added.push_back(config.AddServer(std::move(server)));
  }
  ASSERT_EQ(config.servers.size(), added.size());
  size_t i = 0;
  for (const auto& server : config.servers) {
    EXPECT_EQ(server.get(), added[i]) << "server " << i;
    EXPECT_EQ(Narrow(server->name), std::to_string(i));
    ++i;
  }
}

// A name is refused when any component between separators (either slash) is exactly "..", when it
// starts with a slash or backslash (UNC paths included), or when it starts with a drive letter and
// colon. ".." inside a longer component, a lone ".", a colon later in the name and the empty name
// all pass. With an embedded NUL, a ".." on either side is still refused, while a NUL alone does
// not make a name unsafe.
TEST(SafeRelativePathTest, RefusesNamesThatLeaveTheirFolder) {
  const struct {
    std::u16string text;
    bool safe;
  } cases[] = {
      {u"", true},
      {u"Pallisto.exe", true},
      {u"dir\\file.dll", true},
      {u"dir/sub/file.dll", true},
      {u"a..b", true},
      {u"..a", true},
      {u"a..", true},
      {u"...", true},
      {u".\\x", true},
      {u"ab:c", true},
      {u"..", false},
      {u"..\\x", false},
      {u"../x", false},
      {u"a/../b", false},
      {u"a\\..\\b", false},
      {u"a\\..", false},
      {u"a/..", false},
      {u"a\\../b", false},
      {u"/etc/x", false},
      {u"\\x", false},
      {u"\\\\server\\share\\x", false},
      {u"C:x", false},
      {u"c:\\Windows\\x.dll", false},
      {u"C:", false},
      {std::u16string(u"..\0x", 4), false},
      {std::u16string(u"x\0..", 4), false},
      {std::u16string(u"x\0y", 3), true},
  };
  for (const auto& c : cases) {
    // Narrow makes the name printable; the texts with an embedded NUL may show only part of
    // themselves in the trace.
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(IsSafeRelativePath(c.text), c.safe);
  }
}

}  // namespace
