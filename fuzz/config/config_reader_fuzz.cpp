// The reads take a path, so each input is written to one scratch file of this process first.
// Besides the sanitizers, it checks the one promise the reader makes about content: no name
// that would leave its folder ever reaches the model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "config/safe_relative_path.h"
#include "config/update_config_reader.h"
#include "platform/text.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    std::random_device random;
    return (std::filesystem::temp_directory_path() /
            ("velorin_fuzz_config_" + std::to_string(random()) + ".xml"))
        .string();
  }();
  return path;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::u16string path = platform::FromUtf8(ScratchPath());
  CUpdateConfig config;
  ReadDownloadServers(path, config);
  ReadUpdateFiles(path, config);
  ReadUpdateOperations(path, config);

  for (const auto& file : config.files) Check(IsSafeRelativePath(file->name));
  for (const auto& op : config.operations) {
    if (op->GetUpdateType() == UpdateType::File)
      Check(IsSafeRelativePath(static_cast<const CUpdateConfig_Operation_File&>(*op).name));
    if (op->GetUpdateType() == UpdateType::Process)
      Check(IsSafeRelativePath(static_cast<const CUpdateConfig_Operation_Process&>(*op).file));
  }
  return 0;
}
