// Whether a name from an update configuration may be joined to a folder.
//
// Names in a configuration are written for Windows: '\' and '/' both separate components, and
// the Linux layer turns '\' into '/' before it touches the disk. So a name is judged as the
// Windows path would be, whatever the platform: anything that could reach outside the folder
// it is joined to (a rooted path, a drive, a parent-folder component) is refused, because the
// file named there would be downloaded over or deleted with the updater's rights.
#pragma once

#include <string_view>

// False when the text begins with '\' or '/', has a colon as its second character ("C:x",
// "C:\x"), or has a component that is exactly ".." (a U+0000 also ends a component). Empty text is
// accepted: an absent name is not a path that escapes, and whoever uses it reports it.
bool IsSafeRelativePath(std::u16string_view text);
