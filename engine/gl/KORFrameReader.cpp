/*
 * Cycles frames through a ring of pixel buffers: queue starts a copy into the next buffer and take
 * maps the oldest. Two counters that only grow between resets give both the slot and the number
 * pending.
 */
#include "KORFrameReader.h"

#include "KORGL.h"
#include <GLFW/glfw3.h>

#include "KORAssert.h"

KORFrameReader::~KORFrameReader()
{
    close();
}

void KORFrameReader::open(int width, int height)
{
    KOR_ASSERT(width > 0 && height > 0);
    close();
    _width = width;
    _height = height;
    _queued = _taken = 0;
    glGenBuffers(RING, _buffers.data());
    // Widened before multiplying, so a large frame's size is not computed in int.
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * 3;
    for (unsigned buffer : _buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void KORFrameReader::queue()
{
    KOR_ASSERT(is_open() && !is_full());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[static_cast<size_t>(_queued % RING)]);
    // The default alignment of 4 would pad a 5-pixel row from 15 to 16 bytes and outgrow the
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // With a pack buffer bound, the null pointer means offset 0 inside it.
    glReadPixels(0, 0, _width, _height, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ++_queued;
}

bool KORFrameReader::take(const consumer& use)
{
    if (pending() == 0)
        return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, _buffers[static_cast<size_t>(_taken % RING)]);
    // Advanced before the read, so a frame that fails is dropped, not retried.
    ++_taken;
    const bool ok = KORGLDesktop::read_buffer(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(_width) * _height * 3, use);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return ok;
}

void KORFrameReader::close()
{
    // At exit the context may already be gone, and with it the buffers.
    if (is_open() && glfwGetCurrentContext())
        glDeleteBuffers(RING, _buffers.data());
    _buffers.fill(0);
    _queued = _taken = 0;
}
