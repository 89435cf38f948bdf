// The engine's GL calls, each counted by kind on its way (see KORGLCount.h). Included by KORGL.h
// in a build with KOR_GL_COUNTING set, after the loader's own names: each name becomes the count
// and then the call, so a call reads as it always does; a draw is followed by the error check
// AURELUNE_GL_CHECK asks for. A GL function the engine starts to call belongs here too; one
// missing is not counted, and nothing else changes.
#pragma once

#include "KORGLCount.h"

// The comma operator ticks first and then yields the function, and the caller's own argument list
// follows: glEnable(GL_BLEND) becomes (tick(STATE), ::glEnable)(GL_BLEND). Return values therefore
// pass through unchanged. The kind is written without its namespace, which the macro puts in
// front.
#define KOR_GL_COUNTED(kind, function) (KORGLCount::tick(KORGLCount::kind), function)

// draw
#undef glBlitFramebuffer
// Draws take their arguments in the macro because the error check has to run after the call, which
// KOR_GL_COUNTED cannot arrange. __FILE__ and __LINE__ expand where the engine makes the call, so
// the report names that place. GLEW's own macro for the name has just been undefined, so its
// loaded pointer is named directly.
#define glBlitFramebuffer(...) \
    (KORGLCount::tick(KORGLCount::DRAW), GLEW_GET_FUN(__glewBlitFramebuffer)(__VA_ARGS__), KORGLCount::after_draw(__FILE__, __LINE__))
#undef glClear
// The GL 1.1 functions are real functions of the GL header, not GLEW pointers, hence the :: form.
// A macro is not expanded again inside itself, so the inner name reaches the function.
#define glClear(...) \
    (KORGLCount::tick(KORGLCount::DRAW), ::glClear(__VA_ARGS__), KORGLCount::after_draw(__FILE__, __LINE__))
#undef glDrawArrays
#define glDrawArrays(...) \
    (KORGLCount::tick(KORGLCount::DRAW), ::glDrawArrays(__VA_ARGS__), KORGLCount::after_draw(__FILE__, __LINE__))
#undef glDrawArraysInstanced
// One tick whatever the number of instances: the totals measure calls, not the work they cause.
#define glDrawArraysInstanced(...) \
    (KORGLCount::tick(KORGLCount::DRAW), GLEW_GET_FUN(__glewDrawArraysInstanced)(__VA_ARGS__), KORGLCount::after_draw(__FILE__, __LINE__))
#undef glDrawElements
#define glDrawElements(...) \
    (KORGLCount::tick(KORGLCount::DRAW), ::glDrawElements(__VA_ARGS__), KORGLCount::after_draw(__FILE__, __LINE__))
#undef glDrawTransformFeedback
// KORGLDesktop::draw_transform_feedback comes through here.
#define glDrawTransformFeedback(...) \
    (KORGLCount::tick(KORGLCount::DRAW), GLEW_GET_FUN(__glewDrawTransformFeedback)(__VA_ARGS__), KORGLCount::after_draw(__FILE__, __LINE__))

// state
#undef glBeginTransformFeedback
// Beginning and ending a capture count as state; the draws between them are counted on their own.
// No error check follows the calls from here on, so an error they raise shows up at the next draw,
// which is why the report says "at or before".
#define glBeginTransformFeedback KOR_GL_COUNTED(STATE, GLEW_GET_FUN(__glewBeginTransformFeedback))
#undef glBlendFunc
#define glBlendFunc KOR_GL_COUNTED(STATE, ::glBlendFunc)
#undef glBlendFuncSeparate
#define glBlendFuncSeparate KOR_GL_COUNTED(STATE, GLEW_GET_FUN(__glewBlendFuncSeparate))
#undef glClearColor
#define glClearColor KOR_GL_COUNTED(STATE, ::glClearColor)
#undef glColorMask
#define glColorMask KOR_GL_COUNTED(STATE, ::glColorMask)
#undef glCullFace
#define glCullFace KOR_GL_COUNTED(STATE, ::glCullFace)
#undef glDepthFunc
#define glDepthFunc KOR_GL_COUNTED(STATE, ::glDepthFunc)
#undef glDepthMask
#define glDepthMask KOR_GL_COUNTED(STATE, ::glDepthMask)
#undef glDisable
#define glDisable KOR_GL_COUNTED(STATE, ::glDisable)
#undef glEnable
// Enabling what is already enabled still counts, so redundant state changes show in the totals.
#define glEnable KOR_GL_COUNTED(STATE, ::glEnable)
#undef glEndTransformFeedback
#define glEndTransformFeedback KOR_GL_COUNTED(STATE, GLEW_GET_FUN(__glewEndTransformFeedback))
#undef glPixelStorei
#define glPixelStorei KOR_GL_COUNTED(STATE, ::glPixelStorei)
#undef glPolygonMode
// Reached from KORGLDesktop::set_wireframe, which leaves the call out of an ES build.
#define glPolygonMode KOR_GL_COUNTED(STATE, ::glPolygonMode)
#undef glReadBuffer
#define glReadBuffer KOR_GL_COUNTED(STATE, ::glReadBuffer)
#undef glStencilFunc
#define glStencilFunc KOR_GL_COUNTED(STATE, ::glStencilFunc)
#undef glStencilMask
#define glStencilMask KOR_GL_COUNTED(STATE, ::glStencilMask)
#undef glStencilOp
#define glStencilOp KOR_GL_COUNTED(STATE, ::glStencilOp)
#undef glViewport
#define glViewport KOR_GL_COUNTED(STATE, ::glViewport)

// uniform
#undef glUniform1f
// A uniform set on its own costs one tick, so a shader given ten separate values in a frame adds
// ten.
#define glUniform1f KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniform1f))
#undef glUniform1i
#define glUniform1i KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniform1i))
#undef glUniform1ui
#define glUniform1ui KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniform1ui))
#undef glUniform2f
#define glUniform2f KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniform2f))
#undef glUniform3f
#define glUniform3f KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniform3f))
#undef glUniform4f
#define glUniform4f KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniform4f))
#undef glUniformMatrix3fv
#define glUniformMatrix3fv KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniformMatrix3fv))
#undef glUniformMatrix4fv
// An array of matrices sent in one call is one tick, whatever its count argument.
#define glUniformMatrix4fv KOR_GL_COUNTED(UNIFORM, GLEW_GET_FUN(__glewUniformMatrix4fv))

// attribute
#undef glDisableVertexAttribArray
#define glDisableVertexAttribArray KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewDisableVertexAttribArray))
#undef glEnableVertexAttribArray
#define glEnableVertexAttribArray KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewEnableVertexAttribArray))
#undef glVertexAttrib2f
// The glVertexAttrib calls with a number and type set the constant an attribute takes while its
// array is disabled; they are counted with the array setup.
#define glVertexAttrib2f KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewVertexAttrib2f))
#undef glVertexAttrib3f
#define glVertexAttrib3f KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewVertexAttrib3f))
#undef glVertexAttrib4f
#define glVertexAttrib4f KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewVertexAttrib4f))
#undef glVertexAttrib4fv
#define glVertexAttrib4fv KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewVertexAttrib4fv))
#undef glVertexAttribDivisor
#define glVertexAttribDivisor KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewVertexAttribDivisor))
#undef glVertexAttribPointer
// This records the buffer bound to GL_ARRAY_BUFFER at the time, so the glBindBuffer before it is a
// separate tick under BINDING.
#define glVertexAttribPointer KOR_GL_COUNTED(ATTRIBUTE, GLEW_GET_FUN(__glewVertexAttribPointer))

// binding
#undef glActiveTexture
// Choosing a unit and then binding a texture to it makes two ticks.
#define glActiveTexture KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewActiveTexture))
#undef glBindBuffer
// Binding 0 to unbind counts too: KORFrameReader::take adds two here when a frame is pending.
#define glBindBuffer KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewBindBuffer))
#undef glBindBufferBase
#define glBindBufferBase KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewBindBufferBase))
#undef glBindFramebuffer
#define glBindFramebuffer KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewBindFramebuffer))
#undef glBindRenderbuffer
#define glBindRenderbuffer KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewBindRenderbuffer))
#undef glBindTexture
#define glBindTexture KOR_GL_COUNTED(BINDING, ::glBindTexture)
#undef glBindTransformFeedback
#define glBindTransformFeedback KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewBindTransformFeedback))
#undef glBindVertexArray
#define glBindVertexArray KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewBindVertexArray))
#undef glUseProgram
#define glUseProgram KOR_GL_COUNTED(BINDING, GLEW_GET_FUN(__glewUseProgram))

// data
#undef glBufferData
// Allocating with a null pointer counts like an upload. KORFrameReader::open on a closed reader,
// with RING at 3, adds three here, four under BINDING and one under OBJECT.
#define glBufferData KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewBufferData))
#undef glBufferSubData
#define glBufferSubData KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewBufferSubData))
#undef glFramebufferRenderbuffer
// Attaching storage to a framebuffer is filed under data, although no pixels move.
#define glFramebufferRenderbuffer KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewFramebufferRenderbuffer))
#undef glFramebufferTexture2D
#define glFramebufferTexture2D KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewFramebufferTexture2D))
#undef glGenerateMipmap
#define glGenerateMipmap KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewGenerateMipmap))
#undef glMapBufferRange
// The mapped pointer comes back through the comma expression, so KORGLDesktop::read_buffer can
// test it for null as usual.
#define glMapBufferRange KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewMapBufferRange))
#undef glReadPixels
// KORFrameReader::queue adds one here, two under STATE (glPixelStorei and glReadBuffer) and two
// under BINDING.
#define glReadPixels KOR_GL_COUNTED(DATA, ::glReadPixels)
#undef glRenderbufferStorageMultisample
#define glRenderbufferStorageMultisample KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewRenderbufferStorageMultisample))
#undef glTexImage2D
#define glTexImage2D KOR_GL_COUNTED(DATA, ::glTexImage2D)
#undef glTexImage2DMultisample
#define glTexImage2DMultisample KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewTexImage2DMultisample))
#undef glTexParameterf
// Filtering and wrap settings belong to the texture object, and are counted with its data, not
// under STATE.
#define glTexParameterf KOR_GL_COUNTED(DATA, ::glTexParameterf)
#undef glTexParameteri
#define glTexParameteri KOR_GL_COUNTED(DATA, ::glTexParameteri)
#undef glTexStorage2D
#define glTexStorage2D KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewTexStorage2D))
#undef glUnmapBuffer
#define glUnmapBuffer KOR_GL_COUNTED(DATA, GLEW_GET_FUN(__glewUnmapBuffer))

// query
#undef glCheckFramebufferStatus
// Queries have a kind of their own because an answer can make the caller wait for the driver or,
// in a browser, for another process.
#define glCheckFramebufferStatus KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewCheckFramebufferStatus))
#undef glGetActiveUniform
#define glGetActiveUniform KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetActiveUniform))
#undef glGetAttribLocation
#define glGetAttribLocation KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetAttribLocation))
#undef glGetBooleanv
#define glGetBooleanv KOR_GL_COUNTED(QUERY, ::glGetBooleanv)
#undef glGetBufferSubData
#define glGetBufferSubData KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetBufferSubData))
#undef glGetError
// KORGLDesktop::load_entry_points drains errors through this name, so starting up adds at least
// one query. KORGLCount.cpp undefines it, which keeps the check's own reads out of the totals.
#define glGetError KOR_GL_COUNTED(QUERY, ::glGetError)
#undef glGetFloatv
#define glGetFloatv KOR_GL_COUNTED(QUERY, ::glGetFloatv)
#undef glGetIntegerv
// KORDrawTarget::viewport adds a query here only when it has no stored size to answer from.
#define glGetIntegerv KOR_GL_COUNTED(QUERY, ::glGetIntegerv)
#undef glGetProgramInfoLog
#define glGetProgramInfoLog KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetProgramInfoLog))
#undef glGetProgramiv
#define glGetProgramiv KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetProgramiv))
#undef glGetRenderbufferParameteriv
#define glGetRenderbufferParameteriv KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetRenderbufferParameteriv))
#undef glGetShaderInfoLog
#define glGetShaderInfoLog KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetShaderInfoLog))
#undef glGetShaderiv
#define glGetShaderiv KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetShaderiv))
#undef glGetString
#define glGetString KOR_GL_COUNTED(QUERY, ::glGetString)
#undef glGetStringi
#define glGetStringi KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetStringi))
#undef glGetUniformLocation
#define glGetUniformLocation KOR_GL_COUNTED(QUERY, GLEW_GET_FUN(__glewGetUniformLocation))
#undef glIsEnabled
// KORGLDesktop::is_multisample_enabled compares the result with GL_TRUE, which works because the
// value passes through.
#define glIsEnabled KOR_GL_COUNTED(QUERY, ::glIsEnabled)

// object
#undef glAttachShader
// Building shaders and programs is counted with creating and deleting objects, so a frame that
// compiles something stands out under this kind.
#define glAttachShader KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewAttachShader))
#undef glCompileShader
#define glCompileShader KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewCompileShader))
#undef glCreateProgram
#define glCreateProgram KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewCreateProgram))
#undef glCreateShader
#define glCreateShader KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewCreateShader))
#undef glDeleteBuffers
// One tick per call, not per name: KORFrameReader::close frees its RING buffers for a single
// count.
#define glDeleteBuffers KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteBuffers))
#undef glDeleteFramebuffers
#define glDeleteFramebuffers KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteFramebuffers))
#undef glDeleteProgram
// KORGLDesktop::can_call compares this name with nullptr without calling it. The macro expands
// there as well, so each such test adds one to OBJECT, and the comparison still sees the loaded
// pointer.
#define glDeleteProgram KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteProgram))
#undef glDeleteRenderbuffers
#define glDeleteRenderbuffers KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteRenderbuffers))
#undef glDeleteShader
#define glDeleteShader KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteShader))
#undef glDeleteTextures
// Textures date from GL 1.1, so this and glGenTextures use the :: form while the other objects go
// through GLEW's pointers.
#define glDeleteTextures KOR_GL_COUNTED(OBJECT, ::glDeleteTextures)
#undef glDeleteTransformFeedbacks
#define glDeleteTransformFeedbacks KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteTransformFeedbacks))
#undef glDeleteVertexArrays
#define glDeleteVertexArrays KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDeleteVertexArrays))
#undef glDetachShader
#define glDetachShader KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewDetachShader))
#undef glGenBuffers
#define glGenBuffers KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewGenBuffers))
#undef glGenFramebuffers
#define glGenFramebuffers KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewGenFramebuffers))
#undef glGenRenderbuffers
#define glGenRenderbuffers KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewGenRenderbuffers))
#undef glGenTextures
#define glGenTextures KOR_GL_COUNTED(OBJECT, ::glGenTextures)
#undef glGenTransformFeedbacks
#define glGenTransformFeedbacks KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewGenTransformFeedbacks))
#undef glGenVertexArrays
#define glGenVertexArrays KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewGenVertexArrays))
#undef glLinkProgram
#define glLinkProgram KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewLinkProgram))
#undef glShaderSource
#define glShaderSource KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewShaderSource))
#undef glTransformFeedbackVaryings
// Takes effect only at the program's next glLinkProgram, so a counted call here is normally
// followed by a link.
#define glTransformFeedbackVaryings KOR_GL_COUNTED(OBJECT, GLEW_GET_FUN(__glewTransformFeedbackVaryings))
