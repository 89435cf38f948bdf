#include "Platform.h"

bool Platform::is_sandboxed()
{
    return false;
}

void Platform::ended(int /*status*/) {}
