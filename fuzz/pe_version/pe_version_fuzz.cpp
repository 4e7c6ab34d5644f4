// The version reader sees whatever files lie in an installation, so every input is read twice:
// straight from memory, and from a scratch file of this process, where the reader seeks to the
// offsets the headers claim instead of holding the whole image. Besides the sanitizers, both
// reads must agree, and a failed read must leave the caller's version untouched.
//
//   build/<dir>/fuzz/pe_version/fuzz_pe_version -dict=fuzz/pe_version/pe.dict \
//       <corpus dir> tests/support/data
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/text.h"
#include "platform/version_info.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    std::random_device random;
    return (std::filesystem::temp_directory_path() /
            ("velorin_fuzz_pe_" + std::to_string(random()) + ".exe"))
        .string();
  }();
  return path;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(const platform::FixedFileVersion& a, const platform::FixedFileVersion& b) {
  return a.fileVersionMS == b.fileVersionMS && a.fileVersionLS == b.fileVersionLS &&
         a.productVersionMS == b.productVersionMS && a.productVersionLS == b.productVersionLS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A marker no image in this corpus carries, to see that failures leave the value alone.
  platform::FixedFileVersion marker;
  marker.fileVersionMS = 0xDEADBEEF;
  marker.productVersionLS = 0x0BADF00D;

  platform::FixedFileVersion fromMemory = marker;
  const bool memoryOk = platform::ParseFileVersionResource(data, size, fromMemory);
  if (!memoryOk) Check(Same(fromMemory, marker));

  {
    std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  platform::FixedFileVersion fromFile = marker;
  const bool fileOk =
      platform::ReadFileVersionResource(platform::FromUtf8(ScratchPath()), fromFile);
  Check(fileOk == memoryOk);
  Check(Same(fromFile, fromMemory));
  return 0;
}
