// The coded values of an update configuration and the keywords that stand for them.
//
// The numbers are part of the outside world: the operation code of a failed step goes back to
// the update-check service inside the result code, and the registry roots are the platform's
// predefined key values. So every enumerator below keeps its exact value.
//
// Every keyword is compared with the whole text, ignoring letter case and without trimming:
// " stop" or "stop\n" is not "stop". A text that matches nothing, and empty text (which is how
// an absent attribute reads), gives 0.
#pragma once

#include <cstdint>
#include <string_view>

enum class NetworkType : int32_t {
  None = 0,
  // 1 has no keyword; a file can never produce it.
  Auto = 2,
  Telcom = 3,
  Unicom = 4,
  Mobile = 5,
  Tietong = 6,
};

// The values are the folder kinds of GetFolderPath.
enum class TargetFolder : int32_t {
  None = 0,
  Working = 1,
  Windows = 2,
  System = 3,
  Temporary = 4,  // no keyword: a configuration cannot name it
  Desktop = 5,
  QuickLaunch = 6,
};

enum class ItemOperation : int32_t {
  None = 0,
  Append = 1,
  Delete = 2,
  Update = 3,
};

enum class ProcessOperation : int32_t {
  None = 0,
  Stop = 1,
  Start = 2,
};

enum class ProcessMethod : int32_t {
  None = 0,
  CloseWindow = 1,
  TerminateProcess = 2,
  CreateProcess = 3,
};

enum class RegistryItemType : int32_t {
  None = 0,
  Folder = 1,
  ItemString = 2,
  ItemDword = 3,
};

// Predefined registry roots, as the platform numbers them. 0 means no root is given.
inline constexpr uint32_t kRegistryRootNone = 0;
inline constexpr uint32_t kRegistryRootClassesRoot = 0x80000000u;
inline constexpr uint32_t kRegistryRootCurrentUser = 0x80000001u;
inline constexpr uint32_t kRegistryRootLocalMachine = 0x80000002u;
inline constexpr uint32_t kRegistryRootUsers = 0x80000003u;
// 0x80000004 (performance data) has no keyword.
inline constexpr uint32_t kRegistryRootCurrentConfig = 0x80000005u;

NetworkType ParseNetworkType(std::u16string_view text);
TargetFolder ParseTargetFolder(std::u16string_view text);
ItemOperation ParseItemOperation(std::u16string_view text);
ProcessOperation ParseProcessOperation(std::u16string_view text);
ProcessMethod ParseProcessMethod(std::u16string_view text);
RegistryItemType ParseRegistryItemType(std::u16string_view text);
// kRegistryRootNone when nothing matches.
uint32_t ParseRegistryRoot(std::u16string_view text);
// Only "true" (any letter case) is true; "1", "yes" and " true" are false.
bool ParseFlag(std::u16string_view text);
// -1 for empty text; otherwise the leading decimal integer the way the C library's
// wide-string-to-int conversion reads it: white space, an optional sign, then digits up to the
// first other character. No digits gives 0; a value beyond 32 bits saturates.
int32_t ParseIconIndex(std::u16string_view text);
