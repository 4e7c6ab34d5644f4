// The command line of the running process, as one text.
//
// The system hands a program its command line as one text (program path included) and the
// program searches it; here the kernel keeps the arguments apart, so they are joined back into
// one text by the rules the system's own splitter undoes (process.h's SplitCommandLine): an
// argument that is empty or holds a space, tab or double quote is put in double quotes, with
// its quotes escaped by a backslash and the backslashes before them doubled.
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
