#include "ScriptApi.h"

#include "wrap/Wraps.h"

void bind_script_api(lua_State* L)
{
    luabind::Binding binding(L);
    wrap::glm_types(binding);
    wrap::CommandLineOptions(binding);
    wrap::KORGLTransform(binding);
    wrap::KORScaler(binding);
    wrap::KORCycler(binding);
    wrap::KOROcularView(binding);
    wrap::KORAABB(binding);
    wrap::KORGeometryData(binding);
    wrap::KORGeometry(binding);
    wrap::KORVideo(binding);
    wrap::KORAudio(binding);
    wrap::InputHandler(binding);
    wrap::KORFrameTimer(binding);
}
