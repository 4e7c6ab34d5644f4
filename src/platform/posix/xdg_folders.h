// POSIX backend: this file may hold only POSIX code.
//
// The user's home and XDG base folders, shared by the backends that keep files per user.
// Text is UTF-8 as the system gives it; empty text when the folder cannot be had.
#pragma once

#include <string>

namespace platform::posix {

// $HOME, else the home folder of the user's account entry.
std::string HomeFolder();
// The value of an XDG base variable when it holds an absolute path (relative values are
// ignored, as the XDG rules say), else home + "/" + fallbackBelowHome.
std::string XdgBaseFolder(const char* variable, const char* fallbackBelowHome);

}  // namespace platform::posix
