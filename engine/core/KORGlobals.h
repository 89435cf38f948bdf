// Process-wide values every layer may need to name in its messages.
//
// `programName` is argv[0] as the program was invoked; the entry stores it before
// anything else runs so that usage, version and error texts can quote it.
#pragma once

#include <string>

namespace KORGlobals {
extern std::string programName;
}
