#include "platform/version_info.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fs.h"

namespace platform {

namespace {

// The image is read through this small interface so that a file on disk is read only where
// the headers point (executables can be large) and an image in memory needs no copy.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual uint64_t Size() const = 0;
  // Exactly count bytes at offset, or false.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
};

class MemorySource : public ImageSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    if (offset > size_ || count > size_ - offset) return false;
    if (count > 0) std::memcpy(buffer, data_ + offset, count);
    return true;
  }

 private:
  const unsigned char* data_;
  size_t size_;
};

class FileSource : public ImageSource {
 public:
  FileSource(File& file, uint64_t size) : file_(file), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    if (offset > size_ || count > size_ - offset) return false;
    if (!file_.Seek(offset)) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
      uint32_t got = 0;
      const uint32_t want = static_cast<uint32_t>(std::min<size_t>(count, 1u << 20));
      if (!file_.Read(out, want, &got) || got == 0) return false;
      out += got;
      count -= got;
    }
    return true;
  }

 private:
  File& file_;
  uint64_t size_;
};

uint16_t U16(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool Read(ImageSource& source, uint64_t offset, size_t count, std::vector<unsigned char>& out) {
  out.resize(count);
  return source.ReadAt(offset, out.data(), count);
}

struct Section {
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawOffset;
};

// The file offset of an address of the loaded image and the bytes the file holds from there
// on within its section; false when no section holds it in the file.
bool AddressToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t& offset,
                     uint32_t& available) {
  for (const Section& s : sections) {
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize) {
      offset = static_cast<uint64_t>(s.rawOffset) + (rva - s.virtualAddress);
      available = s.rawSize - (rva - s.virtualAddress);
      return true;
    }
  }
  return false;
}

constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kVersionResourceId = 1;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kNamedEntryBit = 0x80000000u;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;
// Resource sections are small; a larger claim is damage, and reading it would only cost memory.
constexpr uint32_t kMaxResourceBytes = 64u << 20;

// One level of the resource tree: the target (offset in the section, with the subdirectory bit)
// of the entry with the wanted id, or of the first entry when any will do.
bool FindResourceEntry(const std::vector<unsigned char>& rsrc, uint32_t directory,
                       const uint32_t* wantedId, bool preferId, uint32_t& target) {
  if (directory > rsrc.size() || rsrc.size() - directory < 16) return false;
  const uint32_t named = U16(rsrc, directory + 12);
  const uint32_t ids = U16(rsrc, directory + 14);
  const size_t first = directory + 16;
  const size_t count = std::min<size_t>(named + ids, (rsrc.size() - first) / 8);
  bool haveFallback = false;
  uint32_t fallback = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t name = U32(rsrc, first + i * 8);
    const uint32_t to = U32(rsrc, first + i * 8 + 4);
    const bool isId = (name & kNamedEntryBit) == 0;
    if (isId && wantedId != nullptr && name == *wantedId) {
      target = to;
      return true;
    }
    if (!haveFallback) {
      haveFallback = true;
      fallback = to;
    }
  }
  if (wantedId != nullptr && !preferId) return false;
  if (!haveFallback) return false;
  target = fallback;
  return true;
}

bool ParseImage(ImageSource& source, FixedFileVersion& version) {
  std::vector<unsigned char> bytes;
  if (!Read(source, 0, 64, bytes) || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const uint64_t peOffset = U32(bytes, 0x3C);
  if (!Read(source, peOffset, 24, bytes) || std::memcmp(bytes.data(), "PE\0\0", 4) != 0) {
    return false;
  }
  const uint32_t sectionCount = U16(bytes, 6);
  const uint32_t optionalSize = U16(bytes, 20);
  const uint64_t optionalOffset = peOffset + 24;
  if (!Read(source, optionalOffset, optionalSize, bytes) || optionalSize < 2) return false;
  const uint16_t magic = U16(bytes, 0);
  size_t countAt;
  if (magic == 0x10B) {
    countAt = 92;
  } else if (magic == 0x20B) {
    countAt = 108;
  } else {
    return false;
  }
  const size_t resourceDirAt = countAt + 4 + 2 * 8;
  if (optionalSize < resourceDirAt + 8 || U32(bytes, countAt) < 3) return false;
  const uint32_t resourceRva = U32(bytes, resourceDirAt);
  if (resourceRva == 0) return false;

  std::vector<Section> sections;
  std::vector<unsigned char> table;
  if (!Read(source, optionalOffset + optionalSize, static_cast<size_t>(sectionCount) * 40, table)) {
    return false;
  }
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const size_t at = static_cast<size_t>(i) * 40;
    sections.push_back({U32(table, at + 12), U32(table, at + 16), U32(table, at + 20)});
  }

  uint64_t resourceOffset = 0;
  uint32_t available = 0;
  if (!AddressToOffset(sections, resourceRva, resourceOffset, available)) return false;
  available = std::min(available, kMaxResourceBytes);
  if (resourceOffset > source.Size()) return false;
  available = static_cast<uint32_t>(std::min<uint64_t>(available, source.Size() - resourceOffset));
  std::vector<unsigned char> rsrc;
  if (!Read(source, resourceOffset, available, rsrc)) return false;

  // Type VERSION, then the resource (id 1 when there is one), then the first language.
  uint32_t entry = 0;
  if (!FindResourceEntry(rsrc, 0, &kResourceTypeVersion, false, entry) ||
      (entry & kSubdirectoryBit) == 0) {
    return false;
  }
  if (!FindResourceEntry(rsrc, entry & ~kSubdirectoryBit, &kVersionResourceId, true, entry) ||
      (entry & kSubdirectoryBit) == 0) {
    return false;
  }
  if (!FindResourceEntry(rsrc, entry & ~kSubdirectoryBit, nullptr, true, entry) ||
      (entry & kSubdirectoryBit) != 0) {
    return false;
  }
  if (entry > rsrc.size() || rsrc.size() - entry < 16) return false;
  const uint32_t dataRva = U32(rsrc, entry);
  const uint32_t dataSize = U32(rsrc, entry + 4);

  uint64_t dataOffset = 0;
  if (!AddressToOffset(sections, dataRva, dataOffset, available)) return false;
  // The version block is at most 64 KiB (its length is 16 bits); the fixed part is near the start.
  const size_t wanted = std::min<size_t>({dataSize, available, 0x10000});
  if (dataOffset > source.Size()) return false;
  const size_t have = static_cast<size_t>(std::min<uint64_t>(wanted, source.Size() - dataOffset));
  std::vector<unsigned char> block;
  if (!Read(source, dataOffset, have, block)) return false;

  // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16 with its
  // terminator, padding to 32 bits, then the fixed file information.
  static constexpr char kKey[] = "VS_VERSION_INFO";
  constexpr size_t kKeyAt = 6;
  constexpr size_t kValueAt = (kKeyAt + sizeof kKey * 2 + 3) & ~size_t{3};
  constexpr size_t kFixedSize = 52;
  if (block.size() < kValueAt + kFixedSize) return false;
  const size_t length = U16(block, 0);
  if (length < kValueAt + kFixedSize || U16(block, 2) < kFixedSize) return false;
  for (size_t i = 0; i < sizeof kKey; ++i) {
    if (U16(block, kKeyAt + i * 2) != static_cast<unsigned char>(kKey[i])) return false;
  }
  if (U32(block, kValueAt) != kFixedInfoSignature) return false;
  version.fileVersionMS = U32(block, kValueAt + 8);
  version.fileVersionLS = U32(block, kValueAt + 12);
  version.productVersionMS = U32(block, kValueAt + 16);
  version.productVersionLS = U32(block, kValueAt + 20);
  return true;
}

}  // namespace

bool ReadFileVersionResource(std::u16string_view path, FixedFileVersion& version) {
  File file;
  if (!file.Open(path, FileAccess::Read, FileShare::ReadWrite, FileDisposition::OpenExisting)) {
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0) return false;
  FileSource source(file, static_cast<uint64_t>(size));
  return ParseImage(source, version);
}

bool ParseFileVersionResource(const void* image, size_t size, FixedFileVersion& version) {
  MemorySource source(image, size);
  return ParseImage(source, version);
}

}  // namespace platform
