/*
 * Turns configuration keyword texts into the coded values declared in the header. Each Parse
 * function hands its own table to one shared linear search, which compares each entry with the
 * whole text ignoring case and returns the first match's value, or the caller's none value when
 * nothing matches. ParseFlag and ParseIconIndex read their text directly instead of through a
 * table.
 */
#include "config/config_keywords.h"

#include <cstddef>

#include "support/text_util.h"

namespace {

// One table row: the keyword as a configuration writes it and the value it stands for.
template <typename T>
struct Keyword {
  std::u16string_view text;
  T value;
};

// Walks the table in order and returns the value of the first entry equal to the text ignoring
// case. Without a match it returns none; empty text never matches, because no row is empty. For
// example, "STOP" in kProcessOperations gives ProcessOperation::Stop, while "stopp" gives
// ProcessOperation::None.
template <typename T, size_t N>
T Lookup(const Keyword<T> (&table)[N], std::u16string_view text, T none) {
  for (const Keyword<T>& entry : table) {
    if (EqualsNoCase(entry.text, text)) return entry.value;
  }
  return none;
}

constexpr Keyword<NetworkType> kNetworkTypes[] = {
    {u"auto", NetworkType::Auto},       {u"telcom", NetworkType::Telcom},
    {u"unicom", NetworkType::Unicom},   {u"mobile", NetworkType::Mobile},
    {u"tietong", NetworkType::Tietong},
};

constexpr Keyword<TargetFolder> kTargetFolders[] = {
    {u"working", TargetFolder::Working},         {u"windows", TargetFolder::Windows},
    {u"system", TargetFolder::System},           {u"desktop", TargetFolder::Desktop},
    {u"quicklaunch", TargetFolder::QuickLaunch},
};

constexpr Keyword<ItemOperation> kItemOperations[] = {
    {u"append", ItemOperation::Append},
    {u"delete", ItemOperation::Delete},
    {u"update", ItemOperation::Update},
};

constexpr Keyword<ProcessOperation> kProcessOperations[] = {
    {u"stop", ProcessOperation::Stop},
    {u"start", ProcessOperation::Start},
};

constexpr Keyword<ProcessMethod> kProcessMethods[] = {
    {u"closewindow", ProcessMethod::CloseWindow},
    {u"terminateprocess", ProcessMethod::TerminateProcess},
    {u"createprocess", ProcessMethod::CreateProcess},
};

constexpr Keyword<RegistryItemType> kRegistryItemTypes[] = {
    {u"folder", RegistryItemType::Folder},
    {u"item_string", RegistryItemType::ItemString},
    {u"item_dword", RegistryItemType::ItemDword},
};

// The keywords are written in capitals, but the lookup ignores case, so "hkey_users" also yields
// kRegistryRootUsers.
constexpr Keyword<uint32_t> kRegistryRoots[] = {
    {u"HKEY_CLASSES_ROOT", kRegistryRootClassesRoot},
    {u"HKEY_CURRENT_USER", kRegistryRootCurrentUser},
    {u"HKEY_LOCAL_MACHINE", kRegistryRootLocalMachine},
    {u"HKEY_USERS", kRegistryRootUsers},
    {u"HKEY_CURRENT_CONFIG", kRegistryRootCurrentConfig},
};

}  // namespace

NetworkType ParseNetworkType(std::u16string_view text) {
  return Lookup(kNetworkTypes, text, NetworkType::None);
}

TargetFolder ParseTargetFolder(std::u16string_view text) {
  return Lookup(kTargetFolders, text, TargetFolder::None);
}

ItemOperation ParseItemOperation(std::u16string_view text) {
  return Lookup(kItemOperations, text, ItemOperation::None);
}

ProcessOperation ParseProcessOperation(std::u16string_view text) {
  return Lookup(kProcessOperations, text, ProcessOperation::None);
}

ProcessMethod ParseProcessMethod(std::u16string_view text) {
  return Lookup(kProcessMethods, text, ProcessMethod::None);
}

RegistryItemType ParseRegistryItemType(std::u16string_view text) {
  return Lookup(kRegistryItemTypes, text, RegistryItemType::None);
}

uint32_t ParseRegistryRoot(std::u16string_view text) {
  return Lookup(kRegistryRoots, text, kRegistryRootNone);
}

bool ParseFlag(std::u16string_view text) { return EqualsNoCase(text, u"true"); }

int32_t ParseIconIndex(std::u16string_view text) {
  // The empty check comes first because an absent attribute reads as empty and must give -1. A
  // non-empty text without digits, such as "x", still gives 0.
  return text.empty() ? -1 : ParseLeadingInt32(text);
}
