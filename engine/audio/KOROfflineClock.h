// Nothing plays: the caller moves the clock, one frame's time at a time, so a recording can
// render frame n at exactly n/60 s of its music.
#pragma once

#include "KORAudioClock.h"

class KOROfflineClock : public KORAudioClock {
public:
    void restart(double frame, int rate) override;
    double playing_frame() const override { return _frame; }
    void advance(double seconds) override { _frame += seconds * _rate; }
    bool is_driven() const override { return true; }

private:
    double _frame = 0.0;
    int _rate = 0;
};
