/*
 * Refuses no option and does nothing with the ending status.
 */
#include "Platform.h"

const char* Platform::unavailable_option(const CommandLineOptions& /*options*/)
{
    return nullptr;
}

void Platform::ended(int /*status*/) {}
