/*
 * Defines the shared recorder pointer, null until something sets it.
 */
#include "ApiRecorder.h"

namespace luabind {
ApiRecorder* ApiRecorder::active = nullptr;
}
