/*
 * Writes configuration documents into a temporary folder and checks what ReadDownloadServers,
 * ReadUpdateFiles and ReadUpdateOperations put into the model. The fixture writes each document to
 * a new numbered file and runs all three reads into one shared config_, keeping each result
 * instead of stopping at the first failure. Helpers index the model's lists, downcast operation
 * records, and flatten a whole model into text, so that models read from different encodings can
 * be compared in one check. The cases fix where sections must sit, which element names ignore
 * case, how text and attributes arrive, and that an unsafe name fails the read that meets it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/update_config_reader.h"
#include "support_lib/test_util.h"

namespace {

using testutil::Narrow;
using testutil::Wide;

// The configuration of one release of the client: two mirrors, one file, and stop / replace /
// start. Its values are checked field by field below.
const char kExampleBody[] = R"(<UpdateConfig>
  <Download>
    <DownloadServer>
      <Server network_type="auto" name="主站" enable="true">http://mirror1.example/pallisto/</Server>
      <Server network_type="unicom" name="backup" enable="false">http://mirror2.example/pallisto</Server>
    </DownloadServer>
    <UpdateFile>
      <File name="Pallisto.exe" systemcomponent="false" updater="false" version="1.2.0.5" md5="0123456789abcdef0123456789ABCDEF"/>
    </UpdateFile>
  </Download>
  <UpdateOperation>
    <Process name="Pallisto.exe" file="Pallisto.exe">
      <Operation method="closewindow">stop</Operation>
    </Process>
    <File name="Pallisto.exe">
      <Operation target="working" overwrite="true">append</Operation>
    </File>
    <Process name="Pallisto.exe" file="Pallisto.exe">
      <Operation method="createprocess" para="">start</Operation>
    </Process>
  </UpdateOperation>
</UpdateConfig>
)";

// One result per read, filled in call order by ReadPath.
struct ReadResult {
  bool servers = false;
  bool files = false;
  bool operations = false;
};

// Steps through the list to the given position and returns the record its unique_ptr owns. Callers
// check the size first with ASSERT_EQ, because stepping past the end is undefined.
template <typename T>
const T& At(const std::list<std::unique_ptr<T>>& list, size_t index) {
  auto it = list.begin();
  std::advance(it, index);
  return **it;
}

template <typename T>
const T& OperationAt(const CUpdateConfig& config, size_t index) {
  // The operation list holds records of four kinds behind the common interface; the caller names
  // the kind it expects through T.
  const IUpdateOperationConfig& op = At(config.operations, index);
  const T* record = dynamic_cast<const T*>(&op);
  // On a kind mismatch the failure reports the actual kind as a number, and the test goes on.
  EXPECT_NE(record, nullptr) << "operation " << index << " has kind "
                             << static_cast<int>(op.GetUpdateType());
  // Built once per T and returned when the cast fails, so the caller's later field checks fail on
  // default values instead of dereferencing null.
  static const T empty;
  return record ? *record : empty;
}

// Everything the model holds, one line per record, so that two models can be compared whole.
std::string Dump(const CUpdateConfig& config) {
  std::string out;
  // Every field is made printable and followed by "|", and every record ends with a newline. A
  // missing, extra or changed field therefore shows up as different text.
  auto add = [&out](std::initializer_list<std::u16string> fields) {
    for (const auto& f : fields) out += Narrow(f) + "|";
    out += "\n";
  };
  // Enums, bools and numbers print as decimal through long long. This covers the root values above
  // INT_MAX and the icon index -1 alike.
  auto num = [](auto v) { return Wide(std::to_string(static_cast<long long>(v))); };
  for (const auto& s : config.servers)
    add({u"server", num(s->networkType), s->name, num(s->enable), s->url});
  for (const auto& f : config.files)
    add({u"file", f->name, num(f->systemComponent), num(f->updater), f->version, f->md5,
         num(f->needUpdate), f->downloadFile});
  for (const auto& op : config.operations) {
    // The kind picks the static_cast. There is no default branch, so a kind outside these four
    // would add no line.
    switch (op->GetUpdateType()) {
      case UpdateType::Process: {
        const auto& p = static_cast<const CUpdateConfig_Operation_Process&>(*op);
        add({u"process", p.name, p.file, num(p.operation), num(p.method), p.para});
        break;
      }
      case UpdateType::File: {
        const auto& f = static_cast<const CUpdateConfig_Operation_File&>(*op);
        add({u"fileop", f.name, num(f.target), num(f.overwrite), num(f.operation), f.backupFile});
        break;
      }
      case UpdateType::Registry: {
        const auto& r = static_cast<const CUpdateConfig_Operation_Registry&>(*op);
        add({u"registry", num(r.root), num(r.type), r.folder, r.item, r.value, num(r.operation)});
        break;
      }
      case UpdateType::ShortCut: {
        const auto& s = static_cast<const CUpdateConfig_Operation_ShortCut&>(*op);
        add({u"shortcut", num(s.target), s.link, num(s.iconIndex), num(s.operation)});
        break;
      }
    }
  }
  return out;
}

// The fixture's config_ is shared by every read in one test, so records from successive ReadBytes
// calls add up unless a test clears the lists.
class ConfigReaderTest : public ::testing::Test {
 protected:
  // Writes the bytes to a fresh file and runs the three reads on it, as the update run does
  // (but without stopping at the first failure, so every read is seen).
  ReadResult ReadBytes(const std::string& bytes) {
    // ++count_ gives every call its own file (config1.xml, config2.xml, ...), so a later document
    // never overwrites one an earlier read used.
    const std::string path = dir_.file("config" + std::to_string(++count_) + ".xml");
    testutil::WriteFileBytes(path, bytes);
    return ReadPath(Wide(path));
  }
  ReadResult ReadPath(const std::u16string& path) {
    ReadResult r;
    // All three reads run even when an earlier one fails, so a test can see each result.
    r.servers = ReadDownloadServers(path, config_);
    r.files = ReadUpdateFiles(path, config_);
    r.operations = ReadUpdateOperations(path, config_);
    return r;
  }
  // A document whose UpdateOperation holds the given children.
  ReadResult ReadOperations(const std::string& children) {
    // Only UpdateOperation is present, so the server and file reads fail here; tests using this
    // check only the operations result.
    return ReadBytes("<UpdateConfig><UpdateOperation>" + children +
                     "</UpdateOperation></UpdateConfig>");
  }

  testutil::TempDir dir_;
  CUpdateConfig config_;
  int count_ = 0;
};

TEST_F(ConfigReaderTest, ExampleConfigurationReadsFieldByField) {
  const ReadResult r =
      ReadBytes(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + kExampleBody);
  EXPECT_TRUE(r.servers);
  EXPECT_TRUE(r.files);
  EXPECT_TRUE(r.operations);

  ASSERT_EQ(config_.servers.size(), 2u);
  const auto& main = At(config_.servers, 0);
  EXPECT_EQ(main.networkType, NetworkType::Auto);
  // The non-ASCII name must come through the UTF-8 reading unchanged.
  EXPECT_EQ(main.name, u"主站");
  EXPECT_TRUE(main.enable);
  // SetUrl drops the first mirror's trailing slash; the second URL has none to drop.
  EXPECT_EQ(main.url, u"http://mirror1.example/pallisto");
  const auto& backup = At(config_.servers, 1);
  EXPECT_EQ(backup.networkType, NetworkType::Unicom);
  EXPECT_EQ(backup.name, u"backup");
  EXPECT_FALSE(backup.enable);
  EXPECT_EQ(backup.url, u"http://mirror2.example/pallisto");

  ASSERT_EQ(config_.files.size(), 1u);
  const auto& file = At(config_.files, 0);
  EXPECT_EQ(file.name, u"Pallisto.exe");
  EXPECT_FALSE(file.systemComponent);
  EXPECT_FALSE(file.updater);
  EXPECT_EQ(file.version, u"1.2.0.5");
  EXPECT_EQ(file.md5, u"0123456789abcdef0123456789ABCDEF");
  // The document gives no attributes for these two fields, so they keep their defaults: true and
  // empty.
  EXPECT_TRUE(file.needUpdate);
  EXPECT_TRUE(file.downloadFile.empty());

  ASSERT_EQ(config_.operations.size(), 3u);
  const auto& stop = OperationAt<CUpdateConfig_Operation_Process>(config_, 0);
  EXPECT_EQ(stop.name, u"Pallisto.exe");
  EXPECT_EQ(stop.file, u"Pallisto.exe");
  EXPECT_EQ(stop.operation, ProcessOperation::Stop);
  EXPECT_EQ(stop.method, ProcessMethod::CloseWindow);
  // para="" on the start record and a missing para on the stop record both give empty text.
  EXPECT_TRUE(stop.para.empty());
  const auto& replace = OperationAt<CUpdateConfig_Operation_File>(config_, 1);
  EXPECT_EQ(replace.name, u"Pallisto.exe");
  EXPECT_EQ(replace.target, TargetFolder::Working);
  EXPECT_TRUE(replace.overwrite);
  EXPECT_EQ(replace.operation, ItemOperation::Append);
  EXPECT_TRUE(replace.backupFile.empty());
  const auto& start = OperationAt<CUpdateConfig_Operation_Process>(config_, 2);
  EXPECT_EQ(start.operation, ProcessOperation::Start);
  EXPECT_EQ(start.method, ProcessMethod::CreateProcess);
  EXPECT_TRUE(start.para.empty());
}

// Writes a byte-order mark (FE FF for big-endian, FF FE for little-endian) and then each UTF-16
// code unit as two bytes in that order. For example, '<' (0x003C) becomes 3C 00 in little-endian
// and 00 3C in big-endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return bytes;
}

// The same body must give the same model whether it arrives as UTF-8 with or without a declaration
// or a byte-order mark, or as marked UTF-16 in either byte order.
TEST_F(ConfigReaderTest, EncodingsReadToTheSameModel) {
  const std::string plain = kExampleBody;
  const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + plain;
  const std::u16string wide =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + Wide(kExampleBody);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8 without mark or declaration", plain},   {"UTF-8 declared", declared},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + declared}, {"UTF-16LE with mark", Utf16(wide, false)},
      {"UTF-16BE with mark", Utf16(wide, true)},
  };
  std::string reference;
  {
    // The reference is read into its own model from plain UTF-8 and must succeed before any case
    // is compared with it.
    CUpdateConfig config;
    const std::string path = dir_.file("reference.xml");
    testutil::WriteFileBytes(path, plain);
    ASSERT_TRUE(ReadDownloadServers(Wide(path), config));
    ASSERT_TRUE(ReadUpdateFiles(Wide(path), config));
    ASSERT_TRUE(ReadUpdateOperations(Wide(path), config));
    reference = Dump(config);
    // The non-ASCII server name must be present in the reference, so the comparison also covers
    // that name's decoding in every case.
    ASSERT_NE(reference.find("主站"), std::string::npos);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadBytes appends to config_, so without clearing, the second case's dump would hold the
    // first case's records as well.
    config_.servers.clear();
    config_.files.clear();
    config_.operations.clear();
    // Each case gets its own numbered file from ReadBytes.
    const ReadResult r = ReadBytes(c.bytes);
    EXPECT_TRUE(r.servers && r.files && r.operations);
    EXPECT_EQ(Dump(config_), reference);
  }
}

// Each case reads into a fresh model. A read fails when its section is missing, or when that
// section or the root is not spelled exactly as written; a document that is not well-formed, has
// two roots, is empty or is not XML fails all three reads. The order of sections and unknown
// elements, comments or differently cased elements among the Server children do not matter. Only
// the first Download and the first DownloadServer are used, so a later one cannot supply a missing
// UpdateFile.
TEST_F(ConfigReaderTest, SectionsAreFoundOnlyWhereAndAsWritten) {
  const struct {
    const char* name;
    std::string xml;
    bool servers, files, operations;
    size_t serverCount, fileCount;
  } cases[] = {
      {"empty sections",
       "<UpdateConfig><Download><DownloadServer/><UpdateFile></UpdateFile>"
       "</Download><UpdateOperation/></UpdateConfig>",
       true, true, true, 0, 0},
      {"no UpdateOperation",
       "<UpdateConfig><Download><DownloadServer><Server>u</Server>"
       "</DownloadServer><UpdateFile><File name='a'/></UpdateFile></Download></UpdateConfig>",
       true, true, false, 1, 1},
      {"no Download", "<UpdateConfig><UpdateOperation/></UpdateConfig>", false, false, true, 0, 0},
      {"sections in the other order",
       "<UpdateConfig><UpdateOperation/><Download><UpdateFile>"
       "<File name='a'/></UpdateFile><DownloadServer><Server>u</Server></DownloadServer>"
       "</Download></UpdateConfig>",
       true, true, true, 1, 1},
      {"other elements skipped",
       "<UpdateConfig><Note/><Download><X/><DownloadServer><Mirror/>"
       "<Server>u</Server><!-- c --><server>lower</server><Server>v</Server></DownloadServer>"
       "</Download><UpdateOperation/></UpdateConfig>",
       true, false, true, 2, 0},
      {"second Download ignored",
       "<UpdateConfig><Download><DownloadServer><Server>u</Server>"
       "</DownloadServer></Download><Download><DownloadServer><Server>v</Server>"
       "</DownloadServer><UpdateFile><File name='a'/></UpdateFile></Download>"
       "<UpdateOperation/></UpdateConfig>",
       true, false, true, 1, 0},
      {"second DownloadServer ignored",
       "<UpdateConfig><Download><DownloadServer><Server>u"
       "</Server></DownloadServer><DownloadServer><Server>v</Server><Server>w</Server>"
       "</DownloadServer><UpdateFile/></Download><UpdateOperation/></UpdateConfig>",
       true, true, true, 1, 0},
      {"root in small letters",
       "<updateconfig><Download><DownloadServer/><UpdateFile/>"
       "</Download><UpdateOperation/></updateconfig>",
       false, false, false, 0, 0},
      {"Download in small letters",
       "<UpdateConfig><download><DownloadServer/><UpdateFile/>"
       "</download><UpdateOperation/></UpdateConfig>",
       false, false, true, 0, 0},
      {"sections in capitals",
       "<UpdateConfig><Download><DOWNLOADSERVER/><UPDATEFILE/>"
       "</Download><UPDATEOPERATION/></UpdateConfig>",
       false, false, false, 0, 0},
      {"not well-formed",
       "<UpdateConfig><Download><DownloadServer><Server>u</Server>"
       "</DownloadServer></Download><UpdateOperation/>",
       false, false, false, 0, 0},
      {"two roots",
       "<UpdateConfig><Download><DownloadServer/><UpdateFile/></Download>"
       "<UpdateOperation/></UpdateConfig><UpdateConfig/>",
       false, false, false, 0, 0},
      {"empty file", "", false, false, false, 0, 0},
      {"not XML", "\x01\x02\xFF\xFE\x00garbage", false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CUpdateConfig fresh;
    const std::string path = dir_.file(std::string(c.name) + ".xml");
    testutil::WriteFileBytes(path, c.xml);
    EXPECT_EQ(ReadDownloadServers(Wide(path), fresh), c.servers);
    EXPECT_EQ(ReadUpdateFiles(Wide(path), fresh), c.files);
    EXPECT_EQ(ReadUpdateOperations(Wide(path), fresh), c.operations);
    EXPECT_EQ(fresh.servers.size(), c.serverCount);
    EXPECT_EQ(fresh.files.size(), c.fileCount);
    // Only the "other elements skipped" case finds two servers. The second must be "v", which
    // shows that the small-letter server element was skipped and not read.
    if (c.serverCount == 2) {
      EXPECT_EQ(At(fresh.servers, 1).url, u"v");
    }
  }
}

TEST_F(ConfigReaderTest, MissingFileFailsEveryRead) {
  // A path to a file that does not exist fails every read rather than giving empty sections.
  const ReadResult r = ReadPath(Wide(dir_.file("absent.xml")));
  EXPECT_FALSE(r.servers || r.files || r.operations);
}

// The four operation element names match in any case, and comments and processing instructions
// between them add no record. Only the Operation child must be spelled exactly, so five records
// come from five elements.
TEST_F(ConfigReaderTest, OperationElementNamesIgnoreCaseButOperationChildDoesNot) {
  const ReadResult r = ReadOperations(
      "<process name='p' file='p'><Operation method='TERMINATEPROCESS'>STOP</Operation>"
      "</process>"
      "<!-- a comment among the operations is not an element -->"
      "<SHORTCUT><Operation target='desktop' link='Pallisto' iconindex='2'>delete</Operation>"
      "</SHORTCUT>"
      "<file name='x.dll'><operation target='working' overwrite='true'>update</operation></file>"
      "<?pi ignored?>"
      "<Registry><Operation root='hkey_current_user' type='item_dword' folder='Software\\P'"
      " item='Count' value='3'>update</Operation></Registry>"
      "<Shortcut/>");
  EXPECT_TRUE(r.operations);
  ASSERT_EQ(config_.operations.size(), 5u);

  // Both the method attribute and the text match their tables in any case, as in
  // ParseProcessMethod and ParseProcessOperation.
  const auto& process = OperationAt<CUpdateConfig_Operation_Process>(config_, 0);
  EXPECT_EQ(process.operation, ProcessOperation::Stop);
  EXPECT_EQ(process.method, ProcessMethod::TerminateProcess);

  const auto& shortcut = OperationAt<CUpdateConfig_Operation_ShortCut>(config_, 1);
  EXPECT_EQ(shortcut.target, TargetFolder::Desktop);
  EXPECT_EQ(shortcut.link, u"Pallisto");
  EXPECT_EQ(shortcut.iconIndex, 2);
  EXPECT_EQ(shortcut.operation, ItemOperation::Delete);

  // "operation" in small letters is not the Operation child: the record keeps its defaults.
  const auto& file = OperationAt<CUpdateConfig_Operation_File>(config_, 2);
  EXPECT_EQ(file.name, u"x.dll");
  EXPECT_EQ(file.target, TargetFolder::None);
  EXPECT_FALSE(file.overwrite);
  EXPECT_EQ(file.operation, ItemOperation::None);

  const auto& registry = OperationAt<CUpdateConfig_Operation_Registry>(config_, 3);
  // hkey_current_user in small letters still gives the current-user root.
  EXPECT_EQ(registry.root, kRegistryRootCurrentUser);
  EXPECT_EQ(registry.type, RegistryItemType::ItemDword);
  EXPECT_EQ(registry.folder, u"Software\\P");
  EXPECT_EQ(registry.item, u"Count");
  EXPECT_EQ(registry.value, u"3");
  EXPECT_EQ(registry.operation, ItemOperation::Update);

  // Without an Operation child a record is still appended, with its defaults.
  const auto& bare = OperationAt<CUpdateConfig_Operation_ShortCut>(config_, 4);
  // With no Operation child, the icon index keeps its default -1 rather than the 0 that unknown
  // icon text would give.
  EXPECT_EQ(bare.iconIndex, -1);
  EXPECT_EQ(bare.operation, ItemOperation::None);
}

// Reading stops at the first unknown operation element and returns false. Records appended before
// it stay, and the Process after Copy is never read.
TEST_F(ConfigReaderTest, UnknownOperationElementFailsAfterKeepingEarlierRecords) {
  const ReadResult r = ReadOperations(
      "<Process name='p' file='p'><Operation>stop</Operation></Process>"
      "<File name='a'><Operation>append</Operation></File>"
      "<Copy name='a'/>"
      "<Process name='p' file='p'><Operation>start</Operation></Process>");
  EXPECT_FALSE(r.operations);
  ASSERT_EQ(config_.operations.size(), 2u);
  EXPECT_EQ(At(config_.operations, 0).GetUpdateType(), UpdateType::Process);
  EXPECT_EQ(At(config_.operations, 1).GetUpdateType(), UpdateType::File);
}

TEST_F(ConfigReaderTest, OperationTextAndAttributesAreTakenAsWritten) {
  const ReadResult r = ReadOperations(
      // Only the first Operation child counts.
      "<Process name='p' file='p'><Operation method='closewindow'>stop</Operation>"
      "<Operation method='createprocess'>start</Operation></Process>"
      // A keyword wrapped in line breaks is not the keyword.
      "<Process name='p' file='p'><Operation method='closewindow'>\n  stop\n</Operation>"
      "</Process>"
      // Entities and character references arrive decoded.
      "<Process name='p' file='bin\\Pallisto.exe'><Operation method='createprocess'"
      " para='/from=&quot;updater&quot;&amp;x=&#49;&#x32;'>start</Operation></Process>"
      // An Operation that holds elements has no text.
      "<File name='a'><Operation target='working'><b>append</b></Operation></File>");
  EXPECT_TRUE(r.operations);
  ASSERT_EQ(config_.operations.size(), 4u);
  const auto& first = OperationAt<CUpdateConfig_Operation_Process>(config_, 0);
  EXPECT_EQ(first.operation, ProcessOperation::Stop);
  EXPECT_EQ(first.method, ProcessMethod::CloseWindow);
  // The line breaks around "stop" keep the text from matching, so the operation falls back to
  // None; the method attribute of the same element still reads.
  EXPECT_EQ(OperationAt<CUpdateConfig_Operation_Process>(config_, 1).operation,
            ProcessOperation::None);
  const auto& decoded = OperationAt<CUpdateConfig_Operation_Process>(config_, 2);
  EXPECT_EQ(decoded.file, u"bin\\Pallisto.exe");
  // The XML references &quot;, &amp;, &#49; and &#x32; arrive decoded as the double quote, the
  // ampersand, '1' and '2'.
  EXPECT_EQ(decoded.para, u"/from=\"updater\"&x=12");
  const auto& nested = OperationAt<CUpdateConfig_Operation_File>(config_, 3);
  EXPECT_EQ(nested.target, TargetFolder::Working);
  // The text inside <b> is not the Operation's own text, so the operation is None, while the
  // target attribute still reads.
  EXPECT_EQ(nested.operation, ItemOperation::None);
}

TEST_F(ConfigReaderTest, ServerUrlKeepsEntitiesDecodedAndWhiteSpace) {
  const ReadResult r = ReadBytes(
      "<UpdateConfig><Download><DownloadServer>"
      "<Server enable='TRUE' network_type='MOBILE'>http://m.example/get?a=1&amp;b=2/</Server>"
      "<Server enable='1'> http://m.example/ </Server>"
      "<Server>http://m.example//</Server>"
      "</DownloadServer></Download></UpdateConfig>");
  EXPECT_TRUE(r.servers);
  ASSERT_EQ(config_.servers.size(), 3u);
  // The entity is decoded before SetUrl runs, so the slash that ends the decoded text is the one
  // that is dropped.
  EXPECT_EQ(At(config_.servers, 0).url, u"http://m.example/get?a=1&b=2");
  EXPECT_TRUE(At(config_.servers, 0).enable);
  EXPECT_EQ(At(config_.servers, 0).networkType, NetworkType::Mobile);
  // The surrounding spaces are kept and the slash is not the last character, so nothing is
  // dropped. "1" is not a flag word, so enable is false.
  EXPECT_EQ(At(config_.servers, 1).url, u" http://m.example/ ");
  EXPECT_FALSE(At(config_.servers, 1).enable);
  // Only one of the two trailing slashes is dropped.
  EXPECT_EQ(At(config_.servers, 2).url, u"http://m.example/");
}

// Every name that is joined to a folder, in each of the three places it can appear.
TEST_F(ConfigReaderTest, UnsafeNamesFailTheReadThatMeetsThem) {
  const struct {
    const char* name;
    bool safe;
  } names[] = {
      {"..\\x", false}, {"a/../b", false}, {"/etc/x", false}, {"C:x", false},
      {"\\x", false},   {"a\\..", false},  {"a..b", true},    {"dir\\file.dll", true},
  };
  // Each name is tried in three places: as a File in UpdateFile, as a File operation, and as the
  // file attribute of a Process operation.
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    const std::string name = n.name;
    CUpdateConfig config;
    const std::string path = dir_.file("unsafe.xml");
    testutil::WriteFileBytes(
        path, "<UpdateConfig><Download><UpdateFile><File name='ok.dll'/><File name='" + name +
                  "'/></UpdateFile></Download></UpdateConfig>");
    // The read's result follows the name's safety alone; the ok.dll entry before it is always
    // valid.
    EXPECT_EQ(ReadUpdateFiles(Wide(path), config), n.safe);
    // The entry before the bad one stays; the bad one is not appended.
    EXPECT_EQ(config.files.size(), n.safe ? 2u : 1u);
    if (n.safe) {
      EXPECT_EQ(Narrow(At(config.files, 1).name), name);
    }

    // The bad record sits between a valid File operation and a Shortcut, so the count shows where
    // reading stopped.
    for (const std::string& op :
         {"<File name='" + name + "'/>", "<Process name='p.exe' file='" + name + "'/>"}) {
      SCOPED_TRACE(op);
      CUpdateConfig ops;
      testutil::WriteFileBytes(path, "<UpdateConfig><UpdateOperation><File name='ok.dll'/>" + op +
                                         "<Shortcut/></UpdateOperation></UpdateConfig>");
      EXPECT_EQ(ReadUpdateOperations(Wide(path), ops), n.safe);
      // A safe name gives three records (ok.dll, the tested record and the Shortcut). An unsafe
      // one stops the read at the tested record, so only ok.dll remains and the Shortcut after it
      // is never read.
      EXPECT_EQ(ops.operations.size(), n.safe ? 3u : 1u);
    }
  }
  // The Process name is an executable name, not a path: it is not judged.
  const ReadResult r = ReadOperations("<Process name='..' file='ok.exe'/>");
  EXPECT_TRUE(r.operations);
}

}  // namespace
