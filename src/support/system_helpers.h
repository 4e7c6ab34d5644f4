// Stateless helpers over the platform: the updater's own path and folder, existence of a
// path, creation of a folder chain, and the special folders configured files live in.
//
// Out-arguments are written only on success and left empty on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool GetModulePath(std::u16string& path);
// The module path cut before its last separator (the separator dropped).
bool GetModuleDirectory(std::u16string& folder);
// True when the path exists, or exists but access to it is denied.
bool FileExists(std::u16string_view path);
// Creates every missing level of the folder, from the root down. Once one level had to be
// created, the later ones are created without testing, and any failure fails the call.
bool CreateDirectories(std::u16string_view path);
// Folder kinds are the TargetFolder values of the configuration: 1 working (the updater's
// folder), 2 windows, 3 system, 4 temporary, 5 desktop, 6 quick launch. No trailing separator.
bool GetFolderPath(std::u16string& folder, int32_t kind);
