/*
 * Defines the program name, with a default until it is replaced.
 */
#include "KORGlobals.h"

namespace KORGlobals {
std::string programName = "aurelune";
}
