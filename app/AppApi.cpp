/*
 * Runs both class wraps over one binding made for the given state.
 */
#include "AppApi.h"

#include "wrap/AppWraps.h"

void bind_app_api(lua_State* L)
{
    luabind::Binding binding(L);
    wrap::CommandLineOptions(binding);
    wrap::ShowState(binding);
}
