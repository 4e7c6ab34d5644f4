// The reader of an update configuration file.
//
// Three independent reads, one per list of the model. Each one loads and parses the file with
// a document of its own, walks to its section, appends records, and drops the document, so the
// file is parsed once per read. Each returns true when its section was found and read.
//
// File layout (element names match exactly, letter case included, except the four operation
// elements, which ignore case; "first" = later siblings of that name are ignored):
//
//   UpdateConfig
//     Download                   first
//       DownloadServer           first
//         Server*                network_type, name, enable; text = base URL
//       UpdateFile               first
//         File*                  name, systemcomponent, updater, version, md5
//     UpdateOperation            first; only the four elements below may appear in it
//       Process | File | Registry | Shortcut
//         Operation              first; attributes per kind, text = the operation keyword
//
// A read that fails keeps the records it appended before failing. Nothing is logged here; the
// caller reports the failure. Names that are joined to a folder (File entries, File operation
// names, Process files) must pass IsSafeRelativePath or the read fails.
#pragma once

#include <string_view>

#include "config/update_config.h"

// Needs UpdateConfig/Download/DownloadServer; zero Server elements is a success.
bool ReadDownloadServers(std::u16string_view path, CUpdateConfig& config);
// Needs UpdateConfig/Download/UpdateFile; zero File elements is a success.
bool ReadUpdateFiles(std::u16string_view path, CUpdateConfig& config);
// Needs UpdateConfig/UpdateOperation, and fails at the first child of another name.
bool ReadUpdateOperations(std::u16string_view path, CUpdateConfig& config);
