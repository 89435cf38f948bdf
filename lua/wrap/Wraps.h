// One registration function per bound class (and the geometry module), called by
// bind_script_api in the script API's order.
#pragma once

#include "core/Binding.h"

namespace wrap {
// Apart from glm_types, these functions share their names with the global classes or module they
// bind, so code inside them must write the global name with a leading ::, as in ::KORAABB. The
// bare name would find the function instead.
void glm_types(luabind::Binding& binding);
void KORGLTransform(luabind::Binding& binding);
void KORScaler(luabind::Binding& binding);
void KORCycler(luabind::Binding& binding);
void KOROcularView(luabind::Binding& binding);
void KORRenderContext(luabind::Binding& binding);
void KORGLShader(luabind::Binding& binding);
void KORGLMaterial(luabind::Binding& binding);
void KORAABB(luabind::Binding& binding);
// Poly, KORRenderMesh and KORTextRenderer name this class as their base in extend_class, and their
// functions stand after this one. Keep that order when adding or moving a class.
void KORRenderObj(luabind::Binding& binding);
void PolyConfig(luabind::Binding& binding);
void Poly(luabind::Binding& binding);
void KORLight(luabind::Binding& binding);
void KORGeometryData(luabind::Binding& binding);
void KORGeometry(luabind::Binding& binding);
void KORGLTexture(luabind::Binding& binding);
void KORRenderMesh(luabind::Binding& binding);
void KORResourceManager(luabind::Binding& binding);
void KORVideo(luabind::Binding& binding);
void KORAudio(luabind::Binding& binding);
void KORFontAtlas(luabind::Binding& binding);
void KORTextRenderer(luabind::Binding& binding);
void KORGLRenderer(luabind::Binding& binding);
void KORRenderScene(luabind::Binding& binding);
void KORGLMesh(luabind::Binding& binding);
void KORGLTFLoader(luabind::Binding& binding);
void InputHandler(luabind::Binding& binding);
void PolyModifier(luabind::Binding& binding);
void KORFrameTimer(luabind::Binding& binding);
} // namespace wrap
