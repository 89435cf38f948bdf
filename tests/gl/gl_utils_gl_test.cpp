#include "GLTestContext.h"
#include "KORGLUtils.h"

namespace {

using GLUtilsGL = GLTestContext;

TEST_F(GLUtilsGL, CheckErrorDrainsEveryPendingFlag)
{
    EXPECT_FALSE(KOR_CHECK_GL());
    glEnable(GL_INVALID_ENUM + 0x1234);      // not a capability: GL_INVALID_ENUM
    glBindBuffer(GL_ARRAY_BUFFER, 0xdead);   // not a buffer name in core: GL_INVALID_OPERATION
    EXPECT_TRUE(KOR_CHECK_GL());
    EXPECT_FALSE(KOR_CHECK_GL());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
