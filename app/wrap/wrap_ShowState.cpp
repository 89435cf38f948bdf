/*
 * Registers ShowState by its asset directory and scene methods, with no constructor among them.
 */
#include "AppWraps.h"
#include "ShowState.h"

void wrap::ShowState(luabind::Binding& binding)
{
    using S = ::ShowState;
    binding.begin_class<S>("ShowState")
        .method("get_asset_dir", &S::get_asset_dir)
        .method("get_scene", &S::get_scene)
        .method("set_scene", &S::set_scene)
        .end_class();
}
