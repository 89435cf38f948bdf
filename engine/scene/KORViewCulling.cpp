/*
 * Holds one process-wide switch, set from the environment when the program starts and changed
 * later through set_enabled().
 */
#include "KORViewCulling.h"

#include <cstdlib>
#include <cstring>

namespace {

bool from_environment()
{
    const char* value = std::getenv("AURELUNE_CULLING");
    // Only exactly "0" or "off" turns it off; unset or "OFF" leaves it on.
    return !(value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0));
}

bool g_enabled = from_environment();

} // namespace

bool KORViewCulling::is_enabled()
{
    return g_enabled;
}

void KORViewCulling::set_enabled(bool enabled)
{
    g_enabled = enabled;
}
