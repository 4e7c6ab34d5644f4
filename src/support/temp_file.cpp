/*
 * Creates a uniquely named empty file in the temporary folder, its name starting with three random
 * lower-case characters.
 */
#include "support/temp_file.h"

#include "platform/fs.h"
#include "support/identifiers.h"

std::u16string CreateTempFile() {
  const std::u16string prefix = RandomString(3, true);
  const std::u16string folder = platform::TempFolder();
  if (folder.empty()) return {};
  return platform::CreateUniqueTempFile(folder, prefix);
}
