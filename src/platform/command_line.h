// The command line of the running process, as one text.
//
// The system hands a program its command line as one text (program path included) and the
// program searches it; here the kernel keeps the arguments apart, so they are joined back into
// one text the way a caller on that system writes it, by the rules the system's own splitter
// undoes (process.h's SplitCommandLine). Words and switches (letters, digits, '-', '_', '.',
// optionally after one leading '/' or '-') stand bare; every other argument, a path in
// particular, is put in double quotes, with its quotes escaped by a backslash and the
// backslashes before them doubled. So `Velorin TOKEN /xml /tmp/u.xml` reads as
// `"/.../Velorin" TOKEN /xml "/tmp/u.xml"`, the form the updater's callers use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Empty text when it cannot be had.
std::u16string ProcessCommandLine();
// The joining rule above, on given arguments.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

}  // namespace platform
