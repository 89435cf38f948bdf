/*
 * Exposes KORScaler, with its scale limits, frequency and phase, straight to scripts.
 */
#include "KORScaler.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORScaler(luabind::Binding& binding)
{
    using S = ::KORScaler;
    // The half-cycle count has no setter and is reached through reset_cycles, which is bound apart
    // from the general reset. The phase direction can be inverted but not assigned, and the eased
    // phase is read separately from the plain one.
    binding.begin_class<S>("KORScaler")
        .constructor<Held::Value>()
        .method("get_max_scale", &S::get_max_scale)
        .method("set_max_scale", &S::set_max_scale)
        .method("get_min_scale", &S::get_min_scale)
        .method("set_min_scale", &S::set_min_scale)
        .method("get_freq", &S::get_freq)
        .method("set_freq", &S::set_freq)
        .method("get_phase", &S::get_phase)
        .method("set_phase", &S::set_phase)
        .method("get_half_cycles", &S::get_half_cycles)
        .method("reset_cycles", &S::reset_cycles)
        .method("inv_phase_dir", &S::inv_phase_dir)
        .method("get_phase_dir", &S::get_phase_dir)
        .method("get_cosine_eased_phase", &S::get_cosine_eased_phase)
        .method("inc_phase", &S::inc_phase)
        .method("reset", &S::reset)
        .end_class();
}
