/*
 * Lets a script ask for the state of keys, mouse buttons and modifiers and read mouse and key
 * movement, with the entries bound straight to the C++ methods and no conversion in between.
 */
#include "InputHandler.h"
#include "Wraps.h"

using luabind::Held;

void wrap::InputHandler(luabind::Binding& binding)
{
    using I = ::InputHandler;
    // Held and pressed are separate queries for both keys and mouse buttons, so a script has to
    // pick the one it means.
    binding.begin_class<I>("InputHandler")
        .constructor<Held::Value>()
        .method("key_held", &I::key_held)
        .method("key_pressed", &I::key_pressed)
        .method("mouse_button_held", &I::mouse_button_held)
        .method("mouse_button_pressed", &I::mouse_button_pressed)
        .method("set_movement_speed", &I::set_movement_speed)
        .method("get_mouse_delta", &I::get_mouse_delta)
        .method("get_key_movement", &I::get_key_movement)
        .method("get_modifiers", &I::get_modifiers)
        .end_class();
}
