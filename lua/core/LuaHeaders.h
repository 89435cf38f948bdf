// The Lua C API. Debian's C++ build of Lua exports C names but raises errors as C++
// exceptions, so destructors in our frames run when a Lua error passes through them.
#pragma once

#include <lua.hpp>
