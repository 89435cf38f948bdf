// The per-frame state every render object reads while it draws: the script's timing values,
// background colour, global opacity, the camera and lights of the frame, and the model, view
// and projection matrix stacks (whoever pushes pops before returning).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "KORGL.h"
#include <glm/glm.hpp>

class KOROcularView;
class KORLight;

class KORRenderContext {
public:
    float elapsed_time = 0.0f;
    uint32_t elapsed_frames = 0;
    float frametime = 0.0f;
    float frame_mul = 16.666668f;
    float opacity = 1.0f;
    bool wireframe_override = false;
    GLuint framebuffers[2] = {0, 0};
    glm::vec4 bg_color {0.2f, 0.2f, 0.2f, 1.0f};
    std::deque<glm::mat4> model_stack;
    std::deque<glm::mat4> view_stack;
    std::deque<glm::mat4> projection_stack;
    // What the renderer's pass draws into (window, recording, a multisample buffer), in pixels.
    glm::vec2 viewport {0.0f};
    std::shared_ptr<KOROcularView> ocular_view;
    std::vector<std::shared_ptr<KORLight>> lights;

    // Drawing that waits for the end of a run of objects that hold some back, to be done
    // farthest (largest distance) first: faint layers that blend rather than hide what lies
    // behind them only add up right in that order.
    struct HeldBackDraw {
        float distance = 0.0f;
        std::function<void(KORRenderContext&)> draw;
    };
    std::vector<HeldBackDraw> held_back;
    bool holding_back = false;   // set while a renderer that draws held_back is drawing

    // Drawing gathered during a run of objects to be done together at its end (many copies of
    // alike things in one call), before the held-back draws and again after them, for what they
    // gathered. Set by whoever gathers; the renderer calls it and clears it. `pass` counts the
    // renderer's passes, so that what a pass left ungathered (an error ended it) is not drawn
    // in the next.
    std::function<void(KORRenderContext&)> draw_gathered;
    uint64_t pass = 0;
};
