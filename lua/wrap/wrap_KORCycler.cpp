/*
 * Exposes KORCycler, a phase with limits, a threshold and a count of half cycles, directly to
 * scripts. No helper stands between the script and the class, so values arrive as the class's own
 * methods take and return them.
 */
#include "KORCycler.h"
#include "Wraps.h"

using luabind::Held;

void wrap::KORCycler(luabind::Binding& binding)
{
    using C = ::KORCycler;
    // Some state is read-only from here: the half-cycle count has a getter but no setter, and the
    // phase direction can be read and inverted but not assigned.
    binding.begin_class<C>("KORCycler")
        .constructor<Held::Value>()
        .method("reset", &C::reset)
        .method("completed_half_cycle", &C::completed_half_cycle)
        .method("passed_min", &C::passed_min)
        .method("passed_max", &C::passed_max)
        .method("get_phase", &C::get_phase)
        .method("set_phase", &C::set_phase)
        .method("get_max_limit", &C::get_max_limit)
        .method("set_max_limit", &C::set_max_limit)
        .method("get_min_limit", &C::get_min_limit)
        .method("set_min_limit", &C::set_min_limit)
        .method("get_threshold", &C::get_threshold)
        .method("set_threshold", &C::set_threshold)
        .method("get_half_cycles", &C::get_half_cycles)
        .method("inv_phase_dir", &C::inv_phase_dir)
        .method("get_phase_dir", &C::get_phase_dir)
        .end_class();
}
