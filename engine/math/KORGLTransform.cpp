/*
 * Composes the model matrix by post-multiplication, so a vertex meets the calls in reverse: z
 * rotation first, translation last.
 */
#include "KORGLTransform.h"

#include <glm/gtc/matrix_transform.hpp>

glm::mat4 KORGLTransform::get_model() const
{
    glm::mat4 m = glm::translate(glm::mat4(1.0f), _translation);
    m = glm::scale(m, _scaling);
    m = glm::rotate(m, _rotation.x, glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::rotate(m, _rotation.y, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, _rotation.z, glm::vec3(0.0f, 0.0f, 1.0f));
    return m;
}
