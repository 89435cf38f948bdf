// Registration functions for the program's own classes, which sit above the engine's.
#pragma once

#include "Binding.h"

namespace wrap {
void CommandLineOptions(luabind::Binding& binding);
void ShowState(luabind::Binding& binding);
} // namespace wrap
