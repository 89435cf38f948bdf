/*
 * Fills the Lua global table with the script API by passing one Binding through the wrap functions
 * in turn. Order matters to the recorded reference: a class named before it is registered appears
 * there as "?".
 */
#include "ScriptApi.h"

#include "wrap/Wraps.h"

void bind_script_api(lua_State* L)
{
    // Holds the global table on the Lua stack; its destructor drops that and anything above it.
    luabind::Binding binding(L);
    wrap::glm_types(binding);
    wrap::KORGLTransform(binding);
    wrap::KORScaler(binding);
    wrap::KORCycler(binding);
    wrap::KOROcularView(binding);
    wrap::KORRenderContext(binding);
    wrap::KORGLShader(binding);
    wrap::KORGLMaterial(binding);
    wrap::KORAABB(binding);
    wrap::KORRenderObj(binding);
    wrap::PolyConfig(binding);
    wrap::Poly(binding);
    wrap::KORLight(binding);
    wrap::KORGeometryData(binding);
    wrap::KORGeometry(binding);
    wrap::KORGLTexture(binding);
    wrap::KORRenderMesh(binding);
    wrap::KORResourceManager(binding);
    wrap::KORVideo(binding);
    wrap::KORAudio(binding);
    wrap::KORFontAtlas(binding);
    wrap::KORTextRenderer(binding);
    wrap::KORGLRenderer(binding);
    wrap::KORRenderScene(binding);
    wrap::KORGLMesh(binding);
    wrap::KORGLTFLoader(binding);
    wrap::InputHandler(binding);
    wrap::PolyModifier(binding);
    wrap::KORFrameTimer(binding);
}
