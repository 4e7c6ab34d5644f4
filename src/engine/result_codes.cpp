/*
 * Builds the result codes that carry a name by joining a fixed prefix to it, e.g. "02-01-" and
 * "a.dll" give "02-01-a.dll", and merges the exception code into the current one.
 */
#include "engine/result_codes.h"

#include "support/format.h"
#include "support/text_util.h"

std::u16string ResultNoTargetFolder(std::u16string_view fileName) {
  return Format(u"02-01-%s", fileName);
}

std::u16string ResultNoDownloadServer(std::u16string_view fileName) {
  return Format(u"02-02-%s", fileName);
}

std::u16string ResultDownloadFailed(std::u16string_view fileName) {
  return Format(u"02-03-%s", fileName);
}

std::u16string ResultNoFileConfig(std::u16string_view operationName) {
  return Format(u"03-01-%s", operationName);
}

std::u16string ResultOperationFailed(uint32_t operation, std::u16string_view name) {
  return Format(u"03-03-%I32u-%s", operation, name);
}

std::u16string ResultAfterException(std::u16string_view current) {
  // A code still saying success is replaced outright; any other gets the exception code appended
  // with no separator, e.g. "03-01-x" becomes "03-01-x03-04-Exception".
  if (EqualsNoCase(current, kResultSuccess)) return kResultException;
  std::u16string code(current);
  code += kResultException;
  return code;
}
