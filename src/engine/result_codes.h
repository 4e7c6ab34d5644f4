// The result codes of one update run.
//
// A code is a short text that the run reports to the update-check service as its "result"
// query value, so every text here is part of the protocol and must stay as it is. A code is
// set once, at the failure that ends the run; only an exception during the execution adds
// to a code that was already set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Nothing has failed (also the code reported after a successful execution).
inline constexpr char16_t kResultSuccess[] = u"00-00-00";
// Obtaining the configuration.
inline constexpr char16_t kResultNoSession[] = u"01-01-00";
inline constexpr char16_t kResultConfigNotQueued[] = u"01-02-00";
inline constexpr char16_t kResultConfigNotDownloaded[] = u"01-03-00";
inline constexpr char16_t kResultConfigNotParsed[] = u"01-04-00";
// Executing the operations.
inline constexpr char16_t kResultOperationWithoutConfig[] = u"03-02-Config";
inline constexpr char16_t kResultUnknownUpdateType[] = u"03-03-UpdateType";
inline constexpr char16_t kResultException[] = u"03-04-Exception";

// Planning: the file's target folder is unknown / no enabled mirror / no good copy arrived.
std::u16string ResultNoTargetFolder(std::u16string_view fileName);
std::u16string ResultNoDownloadServer(std::u16string_view fileName);
std::u16string ResultDownloadFailed(std::u16string_view fileName);
// Execution: a File operation names a file that the file list lacks.
std::u16string ResultNoFileConfig(std::u16string_view operationName);
// Execution: the operation with this action code and name failed.
std::u16string ResultOperationFailed(uint32_t operation, std::u16string_view name);
// The code after an exception interrupted the execution: it replaces a code that still says
// nothing failed, and is appended to any other so that the first failure is not lost.
std::u16string ResultAfterException(std::u16string_view current);
