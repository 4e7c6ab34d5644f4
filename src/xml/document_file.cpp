#include "xml/document_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/error.h"
#include "platform/fs.h"
#include "xml/text_encoding.h"
#include "xml/xml_diagnostics.h"

namespace {

constexpr uint32_t kModeRead = 0x10;
constexpr uint32_t kModeWrite = 0x20;
constexpr uint32_t kModeAppend = 0x40;
constexpr uint32_t kModeUtf16Le = 0x1;
constexpr uint32_t kModeUtf8 = 0x4;
constexpr uint32_t kModeUtf16Be = 0x80;
constexpr size_t kHeadSize = 1024;

struct ByteOrderMark {
  const char* bytes;
  size_t length;
  const char16_t* encoding;
  uint32_t modeBit;
  int32_t unitSize;
};
constexpr ByteOrderMark kMarks[] = {
    {"\xEF\xBB\xBF", 3, u"UTF-8", kModeUtf8, 1},
    {"\xFF\xFE", 2, u"UTF-16LE", kModeUtf16Le, 2},
    {"\xFE\xFF", 2, u"UTF-16BE", kModeUtf16Be, 2},
};

// The state of one file while it is read.
struct XmlTextFile {
  platform::File handle;
  uint32_t mode = 0;
  int64_t readSize = 0;
  int64_t fileSize = 0;
  int64_t position = 0;
  int32_t unitSize = 1;
  int64_t unitsRead = 0;
  std::u16string diagText;
  std::u16string encoding;
  // The first block, read while opening; the rest of the file follows it.
  char head[kHeadSize];
  size_t headLength = 0;
};

void RecordFileError(XmlTextFile& file, uint32_t code) {
  std::u16string message = platform::ErrorText(code);
  message = message.substr(0, message.find_first_of(u"\r\n"));
  if (message.size() > 99) message.resize(99);
  AddDiagnostic(file.diagText, u"file_error", message, kDiagMessage | kDiagNumberN, code);
}

// Reads exactly count bytes unless the file ends first; false on a read error.
bool ReadBytes(platform::File& file, char* buffer, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(count - got, 1u << 30));
    uint32_t n = 0;
    if (!file.Read(buffer + got, chunk, &n)) return false;
    if (n == 0) break;
    got += n;
  }
  return true;
}

bool OpenForReading(XmlTextFile& file, std::u16string_view path) {
  file.diagText.clear();
  if (!file.handle.Open(path, platform::FileAccess::Read, platform::FileShare::Read,
                        platform::FileDisposition::OpenExisting)) {
    RecordFileError(file, platform::LastError());
    return false;
  }
  file.unitSize = 1;
  file.fileSize = file.handle.Size();
  if (file.fileSize < 0) {
    RecordFileError(file, platform::LastError());
    return false;
  }
  // Offsets into the document are 32-bit; a larger file cannot be indexed.
  if (file.fileSize > 0x7FFFFFF0) {
    RecordFileError(file, platform::kErrorGeneralFailure);
    return false;
  }
  size_t want = static_cast<size_t>(std::min<int64_t>(file.fileSize, kHeadSize));
  if (!ReadBytes(file.handle, file.head, want, file.headLength)) {
    RecordFileError(file, platform::LastError());
    return false;
  }
  if (file.headLength < want) file.fileSize = static_cast<int64_t>(file.headLength);

  size_t markLength = 0;
  for (const auto& mark : kMarks) {
    if (file.headLength >= mark.length && std::memcmp(file.head, mark.bytes, mark.length) == 0) {
      file.mode |= mark.modeBit;
      file.encoding = mark.encoding;
      file.unitSize = mark.unitSize;
      markLength = mark.length;
      break;
    }
  }
  if (markLength == 0) {
    std::u16string headText(file.headLength, u'\0');
    headText.resize(DecodeUtf8(reinterpret_cast<const uint8_t*>(file.head), file.headLength,
                               headText.data()));
    file.encoding = DetectDeclaredEncoding(headText.c_str());
    if (file.encoding.empty() && file.headLength > 0 && file.head[0] == '<')
      file.encoding = u"UTF-8";
  }
  file.position = static_cast<int64_t>(markLength);
  if (markLength) AddDiagnostic(file.diagText, u"bom", std::nullopt, 0);
  return true;
}

// Fills dest with the readSize bytes after the mark: the rest of the first block, then the
// rest of the file. A file that shrank meanwhile gives what is there.
bool ReadRaw(XmlTextFile& file, char* dest) {
  size_t fromHead = file.headLength - static_cast<size_t>(file.position);
  std::memcpy(dest, file.head + file.position, fromHead);
  size_t got = 0;
  if (!ReadBytes(file.handle, dest + fromHead, static_cast<size_t>(file.readSize) - fromHead, got)) {
    RecordFileError(file, platform::LastError());
    return false;
  }
  file.readSize = static_cast<int64_t>(fromHead + got);
  file.unitsRead = file.readSize / file.unitSize;
  file.position += file.readSize;
  AddDiagnostic(file.diagText, u"read", file.encoding, kDiagEncoding | kDiagLength, file.unitsRead);
  return true;
}

// Removes zero units in place (they would end the text for the scanners).
template <typename Unit>
void RemoveZeros(XmlTextFile& file, Unit* units) {
  Unit* end = units + file.unitsRead;
  Unit* firstZero = std::find(units, end, Unit(0));
  if (firstZero == end) return;  // the usual case: nothing to move
  Unit* kept = std::remove(firstZero, end, Unit(0));
  int64_t removed = end - kept;
  if (removed) {
    AddDiagnostic(file.diagText, u"nulls_removed", std::nullopt, kDiagCount, removed);
    file.unitsRead -= removed;
  }
}

void RecordConverted(XmlTextFile& file, size_t length) {
  AddDiagnostic(file.diagText, u"converted_to", u"UTF-16", kDiagEncoding | kDiagLength,
                static_cast<int64_t>(length));
}

// Converts bytes held apart from the text (legacy code pages, UTF-32) into it.
void ConvertBytes(XmlTextFile& file, const char* bytes, std::u16string& text) {
  EncodingConverter conv;
  conv.source = file.encoding;
  conv.target = u"UTF-16";
  conv.data = bytes;
  conv.count = file.unitsRead;
  // The internal UTF-32 code counts 32-bit units; a trailing part of a unit is not read.
  if (CodePageFromName(file.encoding) == kCodePageUtf32Units) conv.count = file.unitsRead / 4;
  int64_t n = Convert(conv, nullptr, nullptr);
  text.assign(static_cast<size_t>(n + n / 100), u'\0');
  conv.capacity = static_cast<int64_t>(text.size());
  n = n > 0 ? Convert(conv, text.data(), nullptr) : 0;
  text.resize(static_cast<size_t>(n));
  // Some converters turn escapes into U+0000, which would end the text early.
  text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end());
  RecordConverted(file, text.size());
}

bool ReadRest(XmlTextFile& file, std::u16string& text) {
  file.diagText.clear();
  if (file.readSize == 0) {
    AddDiagnostic(file.diagText, u"read", file.encoding, kDiagEncoding | kDiagLength, 0);
    return true;
  }
  if (file.mode & (kModeUtf16Le | kModeUtf16Be)) {
    // The units land in the text directly: no copy, no conversion.
    text.assign(static_cast<size_t>((file.readSize + 1) / 2), u'\0');
    if (!ReadRaw(file, reinterpret_cast<char*>(text.data()))) {
      text.clear();
      return false;
    }
    RemoveZeros(file, text.data());
    text.resize(static_cast<size_t>(file.unitsRead));
    if (file.mode & kModeUtf16Be) {
      for (char16_t& unit : text) unit = static_cast<char16_t>(unit << 8 | unit >> 8);
      AddDiagnostic(file.diagText, u"endian_swap", std::nullopt, 0);
    }
    return true;
  }

  int32_t codePage = CodePageFromName(file.encoding);
  if (file.encoding.empty() || codePage == kCodePageUtf8) {
    // Likely UTF-8: the bytes go into the upper half of the text's own buffer and are decoded
    // downwards in place, so the file is held once. Every sequence is read before its units
    // are written, and it never yields more units than bytes.
    const size_t byteCount = static_cast<size_t>(file.readSize);
    text.assign(byteCount, u'\0');
    char* bytes = reinterpret_cast<char*>(text.data()) + byteCount;
    if (!ReadRaw(file, bytes)) {
      text.clear();
      return false;
    }
    auto* data = reinterpret_cast<uint8_t*>(bytes);
    RemoveZeros(file, data);
    if (file.encoding.empty()) {
      if (IsValidUtf8(data, static_cast<size_t>(file.unitsRead))) {
        file.encoding = u"UTF-8";
        AddDiagnostic(file.diagText, u"read", file.encoding, kDiagEncoding | kDiagUpdate);
      }
      AddDiagnostic(file.diagText, u"utf8_detection", std::nullopt, 0);
    }
    if (CodePageFromName(file.encoding) == kCodePageUtf8) {
      size_t n = DecodeUtf8(data, static_cast<size_t>(file.unitsRead), text.data());
      text.resize(n);
      RecordConverted(file, n);
    } else {
      std::string apart(bytes, static_cast<size_t>(file.unitsRead));
      text.clear();
      text.shrink_to_fit();
      ConvertBytes(file, apart.data(), text);
    }
    return true;
  }

  std::string bytes(static_cast<size_t>(file.readSize), '\0');
  if (!ReadRaw(file, bytes.data())) return false;
  RemoveZeros(file, bytes.data());
  ConvertBytes(file, bytes.data(), text);
  return true;
}

}  // namespace

bool ReadDocumentFile(std::u16string_view path, uint32_t& modeFlags, std::u16string& diagText,
                      std::u16string& text) {
  XmlTextFile file;
  // The mark bits describe the file being read, never one loaded before it.
  file.mode = (modeFlags & ~(kModeUtf16Le | kModeUtf8 | kModeUtf16Be)) | kModeRead;
  bool opened = OpenForReading(file, path);
  diagText = file.diagText;
  text.clear();
  if (!opened) return false;
  file.readSize = file.fileSize - file.position;
  bool ok = ReadRest(file, text);
  // Closing a file open for reading cannot lose data; the descriptor is released either way.
  file.handle.Close();
  file.mode &= ~(kModeRead | kModeWrite | kModeAppend);
  diagText += file.diagText;
  modeFlags = file.mode;
  return ok;
}
