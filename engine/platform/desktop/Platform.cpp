/*
 * Desktop answers: no sandbox, no stopping of stuck scripts, nothing to yield.
 */
#include "Platform.h"

bool Platform::is_sandboxed()
{
    return false;
}

void Platform::ended(int /*status*/) {}

bool Platform::stops_stuck_scripts()
{
    return false;
}

void Platform::give_page_a_turn() {}
