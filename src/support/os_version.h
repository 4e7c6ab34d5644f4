// The operating-system version text sent to the update-check service.
#pragma once

#include <string>

// "major.minor.build.platform.spmajor.spminor" (see platform/system_info.h for what the six
// numbers are on each system); false, text untouched, when the system does not say.
bool GetOSVersionString(std::u16string& text);
