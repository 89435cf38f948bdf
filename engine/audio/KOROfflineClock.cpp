/*
 * Keeps the start frame and rate from which advance() counts.
 */
#include "KOROfflineClock.h"

void KOROfflineClock::restart(double frame, int rate)
{
    _frame = frame;
    _rate = rate;
}
