/*
 * Synthesises a fixed-length stereo track from code and encodes it as Ogg Vorbis; a second entry
 * point writes the section starts and beat lengths as a Lua table. The SECTIONS table drives both:
 * helpers turn a section and a beat into seconds, and the pad, bass, bell, lead and drum code
 * reads its styles and chords. Sounds are added sample by sample into track-long Bus buffers. Drum
 * hits are scheduled first because the same list shapes the ducking of pads and bass and later
 * plays the drums. The reverb runs once its send is complete, then come DC removal, fades and the
 * limiter. Random draws come from seeded generators in loop order, so adding or moving one changes
 * later sounds that share its generator.
 */
#include "Music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

namespace assetgen {
namespace {

constexpr int SAMPLE_RATE = 44100;
constexpr double TRACK_SECONDS = 216.0;
// 216 s times 44100 frames. Each Bus holds this many floats per side, about 76 MB, and the sample
// loops use this constant as their bound.
constexpr size_t TRACK_FRAMES = 9525600;
static_assert(TRACK_FRAMES == static_cast<size_t>(TRACK_SECONDS * SAMPLE_RATE),
              "the frame count must match the track length exactly");

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

// Fixed so the file is byte-identical from one build to the next.
constexpr long OGG_SERIAL = 0x4155524C;
constexpr float VORBIS_QUALITY = 0.5f;
// Frames handed to the encoder at a time. The track is not a multiple of it: after 9302 full
// blocks, 352 frames remain for the last one.
constexpr int ENCODE_BLOCK = 1024;

// Mix levels, tuned so no stem masks another and the loudest hit needs only light limiting.
constexpr float PAD_VOICE_GAIN = 0.075f;
constexpr float BASS_GAIN = 0.33f;
// A note velocity rather than a mix level. render_bass_note uses velocity for the filter opening
// too, so the soft bass is duller as well as quieter.
constexpr float BASS_SOFT = 0.55f;
constexpr float BELL_GAIN = 0.16f;
constexpr float LEAD_GAIN = 0.40f;
constexpr float KICK_GAIN = 0.55f;
constexpr float SNARE_GAIN = 0.80f;
constexpr float CLAP_GAIN = 1.00f;
constexpr float HAT_GAIN = 0.25f;
constexpr float CRASH_GAIN = 0.30f;
constexpr float TOM_GAIN = 0.45f;
constexpr float RISER_GAIN = 0.30f;

// The send levels are the share of a stem that also goes to the reverb input. The dry signal is
// not reduced to make room for it.
constexpr float PAD_SEND = 0.35f;
constexpr float MELODY_SEND = 0.40f;
// Used by the clap as well as the snare.
constexpr float SNARE_SEND = 0.30f;
constexpr float REVERB_WET = 0.55f;

// How far a full-velocity kick pulls the pads and bass down: to 1 - 0.35 = 0.65 of their level.
constexpr float DUCK_DEPTH = 0.35f;
constexpr double ECHO_SECONDS = 0.368;   // a dotted eighth at the tunnel's tempo
// Must stay below 1 or the echoes would grow instead of dying away. At 0.38 the third repeat is
// already down to about 0.14 of the first.
constexpr float ECHO_FEEDBACK = 0.38f;
constexpr float ECHO_WET = 0.30f;

constexpr double FADE_IN_END = 3.0;
constexpr double FADE_OUT_START = 198.0;
// From here to the end of the track, half a second, the gain is zero, so the file ends in silence.
constexpr double FADE_OUT_END = 215.5;
constexpr float PEAK_TARGET = 0.85f;     // -1.4 dBFS leaves the encoder room to overshoot
// How far the loudest sample is pushed past PEAK_TARGET before limiting: 0.85 * 1.3 = 1.105, so
// the limiter takes at most about 2.3 dB off.
constexpr float LIMITER_DRIVE = 1.3f;

// ---------------------------------------------------------------------------------------------
// Small DSP pieces

// xorshift64: tiny, fast and the same on every platform, which std::rand is not.
class Rng {
public:
    // Small seeds such as 3 and 7 would make poor starting states, so they are spread over all 64
    // bits first. The multiplier is odd, so different seeds give different products.
    explicit Rng(uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull)
    {
        // Zero is the one state xorshift never leaves; every later draw would be zero too.
        if (_state == 0)
            _state = 1;
        next();
    }

    // Every random choice in the track comes through here. Changing a shift, or drawing once more
    // or less, alters the melodies and noise that follow from the same generator.
    uint64_t next()
    {
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        return _state;
    }

    // Keeps the top 53 bits and scales by 2^-53, which a double holds exactly. The result is at
    // least 0 and never reaches 1; below() relies on that to stay under n, and so do the array
    // picks built on it.
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    float noise() { return static_cast<float>(uniform() * 2.0 - 1.0); }
    int below(int n) { return static_cast<int>(uniform() * n); }

private:
    uint64_t _state;
};

// Trapezoidal state-variable filter: it stays stable while the cutoff sweeps, which the risers,
// the bass plucks and the pad automation all do.
struct Svf {
    // Coefficients set by tune(). Until it has been called they are zero and the low and band
    // outputs stay silent, so each renderer tunes before its first process() call.
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
    // The filter's memory between samples. Each channel and each stage needs its own Svf, because
    // sharing one would mix their histories.
    double ic1 = 0.0, ic2 = 0.0;
    double low = 0.0, band = 0.0, high = 0.0;

    // Changes only the coefficients and leaves the memory alone, so it can be called in the middle
    // of a sound without a restart. `q` is a divisor and must not be zero.
    void tune(double cutoff, double q)
    {
        // The tangent below goes to infinity at half the sample rate, so the cutoff stops at 45
        // percent of it, 19845 Hz.
        cutoff = std::clamp(cutoff, 10.0, SAMPLE_RATE * 0.45);
        const double g = std::tan(PI * cutoff / SAMPLE_RATE);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // Advances the filter by exactly one sample and leaves three responses in low, band and high.
    // Call it once per sample, then read whichever outputs are needed.
    void process(double x)
    {
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        // Both memories are updated from v1 and v2, which were computed from the old values.
        // Moving either update above those lines would change the filter.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

// Smooths the saw's reset so its harmonics above Nyquist do not fold back as whistles.
double poly_blep(double t, double dt)
{
    // `t` is the phase from 0 to 1 and `dt` the phase step. Only samples within one step of the
    // reset are corrected. At t = 0 this returns -1, so the saw gives -1 + 1 = 0, the middle of
    // the jump; at t = dt the correction has faded to 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // The mirror case just before the reset: as t nears 1 the correction nears 1, which pulls the
    // saw's top from 1 towards 0, to meet the other side of the jump.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Sawtooth oscillator whose phase stays in [0, 1). Callers may set the starting phase. The step is
// passed on every call, so the pitch can move without a break in the wave.
struct Saw {
    double phase = 0.0;

    // `step` is the frequency in cycles per sample.
    double next(double step)
    {
        // The output is taken before the phase advances, so the first sample reflects the starting
        // phase. One subtraction is enough to wrap because the step is far below 1: 440 Hz is
        // about 0.01.
        const double out = 2.0 * phase - 1.0 - poly_blep(phase, step);
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
        return out;
    }
};

struct PanGains {
    float left;
    float right;
};

// Equal-power, so a sound keeps its loudness wherever it sits.
PanGains pan_gains(double pan)
{
    // Maps -1..1 onto a quarter circle: -1 gives (1, 0), 0 gives about 0.707 on both sides and 1
    // gives (0, 1). The squares of the two gains add up to 1. Values outside the range are held at
    // the nearest edge.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI * 0.25;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

// Note 69 is 440 Hz and twelve notes double the frequency, so 57 gives 220 Hz. Fractions are
// allowed: the pads pass note - 0.09 for a detune of nine cents.
double midi_hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Rises from 0 to 1 with no slope at either end. Inputs outside that range are clamped, so callers
// can pass times before the ramp starts or after it ends.
double smoothstep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Turns a time into a position on the track, rounded to the nearest frame: 58.07 s is frame
// 2560887. Late times give TRACK_FRAMES, one past the last frame, so a renderer starting there
// writes nothing.
size_t to_frame(double seconds)
{
    if (seconds <= 0.0)
        return 0;
    return std::min(static_cast<size_t>(std::llround(seconds * SAMPLE_RATE)), TRACK_FRAMES);
}

// Turns a duration into a frame count, cut down to a whole number: 0.004 s is 176 frames. Unlike
// to_frame it is not limited to the track, so loops must also check begin + n.
size_t to_frames(double seconds)
{
    return static_cast<size_t>(std::max(0.0, seconds) * SAMPLE_RATE);
}

// Linear fade over the last `fade` frames of a `length`-frame sound, so nothing stops on a step.
float tail_taper(size_t n, size_t length, size_t fade)
{
    // The caller must keep n below `length`, as the subtraction is unsigned. With a length of 1000
    // and a fade of 100, n = 950 gives 0.5 and the last frame 0.01.
    const size_t left = length - n;
    return left >= fade ? 1.0f : static_cast<float>(left) / static_cast<float>(fade);
}

// A stereo buffer as long as the whole track, starting silent. Writing always adds, so sounds may
// overlap in any order. Indexes are not checked; callers stop at TRACK_FRAMES.
struct Bus {
    std::vector<float> left;
    std::vector<float> right;

    Bus() : left(TRACK_FRAMES, 0.0f), right(TRACK_FRAMES, 0.0f) {}

    void add(size_t i, float l, float r)
    {
        left[i] += l;
        right[i] += r;
    }

    void add_panned(size_t i, float value, PanGains pan)
    {
        left[i] += value * pan.left;
        right[i] += value * pan.right;
    }

    // Silences the buffer but keeps its memory, so one scratch bus can carry stem after stem.
    void clear()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }

    // Leaves this bus as it is, so the same stem can go to the master and the reverb send at
    // different gains.
    void mix_into(Bus& target, float gain) const
    {
        for (size_t i = 0; i < TRACK_FRAMES; ++i)
            target.add(i, left[i] * gain, right[i] * gain);
    }
};

// ---------------------------------------------------------------------------------------------
// Harmony and arrangement

enum Chord { AM, FM, CM, GM, EM, DM, E7, CHORD_COUNT };

// CHORDS is indexed by the Chord value, so its rows must keep the enum's order. triad[0] has to be
// the root, because phrase endings look for that entry alone.
struct ChordShape {
    int pad[4];     // MIDI notes, low to high
    int bass;
    int triad[3];   // pitch classes a melody may rest on; the added sevenths and ninths only colour
};

// Voicings sit between F3 and A4 so that moving from one chord to the next shifts each voice by
// a step or two instead of jumping.
const ChordShape CHORDS[CHORD_COUNT] = {
    {{57, 60, 64, 67}, 45, {9, 0, 4}},    // A minor seventh
    {{53, 57, 60, 64}, 41, {5, 9, 0}},    // F major seventh
    {{55, 60, 64, 67}, 36, {0, 4, 7}},    // C major
    {{55, 59, 62, 69}, 43, {7, 11, 2}},   // G with an added ninth
    {{55, 59, 62, 64}, 40, {4, 7, 11}},   // E minor seventh
    {{53, 57, 60, 62}, 38, {2, 5, 9}},    // D minor seventh
    {{56, 59, 62, 64}, 40, {4, 8, 11}},   // E dominant seventh, to pull back home to A minor
};

using Progression = std::vector<Chord>;

// The opening's last two chords climb F, G so the dive lands on A minor.
const Progression PROG_OPENING = {AM, FM, CM, GM, AM, FM, CM, GM, AM, FM, CM, GM, FM, GM};
// Four chords of four beats span one 16-beat melody phrase, so phrases with the same seed meet the
// same chords again and repeat note for note.
const Progression PROG_MAIN = {AM, FM, CM, GM};
const Progression PROG_SWAY = {AM, GM, FM, GM};
// Used by sections of nine and ten beats. At four beats a chord, the last G lasts one beat in the
// first and two in the second.
const Progression PROG_TURN = {DM, FM, GM};
const Progression PROG_CLIMB = {DM, EM, FM, GM};
const Progression PROG_LIFT = {FM, GM, EM, AM};
const Progression PROG_DRIFT = {FM, EM, DM, EM};
const Progression PROG_HOLD = {E7};
// Eleven chords of eight beats fill the 88-beat closing section exactly, so the track ends on A
// minor without wrapping round.
const Progression PROG_CODA = {AM, FM, CM, GM, AM, FM, CM, GM, DM, GM, AM};

// NONE and RISE have no step pattern. They are handled by name in schedule_section_drums, so a new
// style needs a pattern or a case there.
enum class Drums { NONE, PULSE, DRIVE, HALFTIME, BREAK, FULL, BUILD, PEAK, RISE, SOFT };
enum class Bass { NONE, EIGHTHS, OFFBEAT, OCTAVES, SYNCOPATED, ROLLING, LONG };
enum class Arp { NONE, INTRO, QUARTERS, EIGHTHS, SIXTEENTHS };
enum class Lead { NONE, BUSY, DOUBLED, GENTLE };

// One row of the arrangement. A row has no end of its own: it runs to the next row's start, so
// rows must be in ascending time and the first must start at 0.
struct Section {
    double start;            // seconds
    int beats;               // the beat length is stretched so exactly this many fit
    // If the section's beats do not divide evenly, the last chord is cut short at the section's
    // end.
    int beats_per_chord;
    const Progression* chords;
    Drums drums;
    Bass bass;
    Arp arp;
    Lead lead;
    int melody_seed;         // equal seeds over equal chords give the same tune back
    float pad_gain;
    // Both cutoffs must be above zero, since the sweep between them takes their ratio and a
    // logarithm.
    float cutoff_from;       // pad brightness in Hz across the section
    float cutoff_to;
};

// Each row starts where the picture changes: the dive into the tunnel at 58.07 s, every turn
// inside it, the breakdown, the riser and the credits at 172 s. Each row gets its own beat
// length so its start is a downbeat, opens with a crash and a new arrangement, and the row
// before it ends on a fill.
const Section SECTIONS[] = {
    //start   beats bpc chords          drums             bass               arp               lead            seed pad     cutoff (Hz)
    {0.00,    112,  8,  &PROG_OPENING,  Drums::NONE,      Bass::NONE,        Arp::INTRO,       Lead::NONE,     0,   1.00f,  500.0f,   1500.0f},
    {58.07,   24,   4,  &PROG_MAIN,     Drums::PULSE,     Bass::EIGHTHS,     Arp::NONE,        Lead::NONE,     0,   0.85f,  1400.0f,  1600.0f},
    {69.80,   23,   4,  &PROG_SWAY,     Drums::DRIVE,     Bass::OFFBEAT,     Arp::SIXTEENTHS,  Lead::NONE,     0,   0.80f,  1600.0f,  2000.0f},
    {80.89,   9,    4,  &PROG_TURN,     Drums::HALFTIME,  Bass::LONG,        Arp::EIGHTHS,     Lead::NONE,     0,   1.00f,  2600.0f,  2600.0f},
    {85.30,   19,   4,  &PROG_MAIN,     Drums::DRIVE,     Bass::EIGHTHS,     Arp::NONE,        Lead::BUSY,     3,   0.80f,  1800.0f,  1800.0f},
    {94.40,   14,   4,  &PROG_CLIMB,    Drums::BREAK,     Bass::SYNCOPATED,  Arp::SIXTEENTHS,  Lead::NONE,     0,   0.80f,  2000.0f,  2200.0f},
    {101.30,  32,   4,  &PROG_MAIN,     Drums::FULL,      Bass::OCTAVES,     Arp::EIGHTHS,     Lead::BUSY,     7,   0.75f,  2200.0f,  2400.0f},
    {117.00,  24,   4,  &PROG_LIFT,     Drums::FULL,      Bass::ROLLING,     Arp::NONE,        Lead::BUSY,     11,  0.80f,  2400.0f,  2400.0f},
    {129.00,  18,   4,  &PROG_DRIFT,    Drums::HALFTIME,  Bass::LONG,        Arp::EIGHTHS,     Lead::NONE,     0,   1.00f,  1500.0f,  1800.0f},
    {138.00,  30,   4,  &PROG_MAIN,     Drums::BUILD,     Bass::EIGHTHS,     Arp::SIXTEENTHS,  Lead::BUSY,     3,   0.80f,  1200.0f,  3200.0f},
    {153.00,  24,   4,  &PROG_MAIN,     Drums::PEAK,      Bass::OCTAVES,     Arp::SIXTEENTHS,  Lead::DOUBLED,  7,   0.80f,  3200.0f,  3200.0f},
    {165.00,  10,   4,  &PROG_TURN,     Drums::NONE,      Bass::NONE,        Arp::QUARTERS,    Lead::NONE,     0,   1.10f,  900.0f,   900.0f},
    {170.00,  4,    4,  &PROG_HOLD,     Drums::RISE,      Bass::NONE,        Arp::NONE,        Lead::NONE,     0,   1.00f,  900.0f,   2800.0f},
    {172.00,  88,   8,  &PROG_CODA,     Drums::SOFT,      Bass::LONG,        Arp::QUARTERS,    Lead::GENTLE,   19,  0.95f,  1500.0f,  700.0f},
};
constexpr size_t SECTION_COUNT = sizeof(SECTIONS) / sizeof(SECTIONS[0]);

bool has_next(size_t s)
{
    return s + 1 < SECTION_COUNT;
}

// The last section runs to the end of the track, as no row follows it.
double section_end(size_t s)
{
    return has_next(s) ? SECTIONS[s + 1].start : TRACK_SECONDS;
}

// Seconds per beat. The section at 58.07 s fits 24 beats before 69.80 s, so each lasts 11.73 / 24
// = 0.48875 s, about 123 beats a minute.
double beat_length(size_t s)
{
    return (section_end(s) - SECTIONS[s].start) / SECTIONS[s].beats;
}

// Takes beats counted from the section's start, fractions included. Passing the section's full
// beat count gives the start of the next section.
double beat_time(size_t s, double beat)
{
    return SECTIONS[s].start + beat * beat_length(s);
}

// A time exactly on a boundary belongs to the section that starts there.
size_t section_at(double seconds)
{
    size_t s = 0;
    while (has_next(s) && SECTIONS[s + 1].start <= seconds)
        ++s;
    return s;
}

// The progression repeats when the section outlasts it: with four chords of four beats, beat 18
// falls in slot 4, which wraps to the first chord.
Chord chord_at(const Section& section, double beat)
{
    const Progression& chords = *section.chords;
    const size_t slot = static_cast<size_t>(beat / section.beats_per_chord);
    return chords[slot % chords.size()];
}

// ---------------------------------------------------------------------------------------------
// Pads

void render_pad_note(Bus& bus, double t0, double t1, int note, float gain, int voice, Rng& rng)
{
    // Each pad note is three saws, slightly flat, true and slightly sharp, spread from left to
    // right. A four-note chord therefore sounds twelve saws, whose slow beating gives the pad its
    // width.
    static const double DETUNE_CENTS[3] = {-9.0, 0.0, 8.0};
    static const double SPREAD[3] = {-0.65, 0.0, 0.65};
    // Slow attacks on long intro chords, quicker ones when chords change every two seconds.
    const double attack = std::clamp(0.18 * (t1 - t0), 0.05, 0.9);
    // The release runs on after t1, over the start of the next chord, so chords cross over instead
    // of leaving a gap.
    const double release = 0.7;
    const size_t begin = to_frame(t0);
    const size_t hold = to_frames(t1 - t0);
    const size_t attack_frames = std::max<size_t>(1, to_frames(attack));
    const size_t release_frames = to_frames(release);
    const size_t length = hold + release_frames;
    // Even voices lean left and odd ones right, so the notes of a chord do not all share the same
    // three positions. The widest pan is 0.65 + 0.15 = 0.8.
    const double voice_tilt = (voice % 2 == 0 ? -0.15 : 0.15);

    for (int d = 0; d < 3; ++d) {
        const double step = midi_hz(note + DETUNE_CENTS[d] / 100.0) / SAMPLE_RATE;
        const PanGains pan = pan_gains(SPREAD[d] + voice_tilt);
        Saw saw;
        saw.phase = rng.uniform();   // random phases keep the stacked saws from starting as one spike
        for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
            double env = n < attack_frames ? smoothstep(static_cast<double>(n) / attack_frames) : 1.0;
            if (n >= hold) {
                // Falls from 1 towards 0 over the release and is squared, so the level drops
                // quickly at first and lands gently, without a click.
                const double r = 1.0 - static_cast<double>(n - hold) / release_frames;
                env *= r * r;
            }
            const float value = static_cast<float>(saw.next(step) * env) * gain * PAD_VOICE_GAIN;
            bus.add_panned(begin + n, value, pan);
        }
    }
}

// One generator supplies the starting phases of all pad notes in order, so a change to a section's
// chords also shifts the phases of later sections. It changes the texture slightly, not the notes.
void render_pads(Bus& bus)
{
    Rng rng(0x50414453);
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        const Section& section = SECTIONS[s];
        for (int b = 0; b < section.beats; b += section.beats_per_chord) {
            const Chord chord = chord_at(section, b);
            const double t0 = beat_time(s, b);
            // Stops the last chord at the section boundary: in the 23-beat section the chord from
            // beat 20 lasts three beats.
            const double t1 = beat_time(s, std::min(b + section.beats_per_chord, section.beats));
            for (int v = 0; v < 4; ++v)
                render_pad_note(bus, t0, t1, CHORDS[chord].pad[v], section.pad_gain, v, rng);
        }
    }
}

// Moves the cutoff by equal ratios in equal times, which the ear hears as an even sweep. Going
// from 1200 to 3200 Hz, the halfway point is about 1960 Hz, not 2200.
double pad_cutoff_at(double seconds)
{
    const size_t s = section_at(seconds);
    const Section& section = SECTIONS[s];
    const double progress = (seconds - section.start) / (section_end(s) - section.start);
    return section.cutoff_from * std::pow(section.cutoff_to / section.cutoff_from, progress);
}

// A four-pole low-pass over the whole pad bus keeps the saws soft; its cutoff follows the
// arrangement, smoothed so a jump at a section boundary is a quick sweep rather than a click.
void filter_pads(Bus& bus)
{
    // The cutoff is updated every 64 frames, about 1.5 ms, which saves working out four tangents
    // and an exponential for each sample.
    constexpr size_t CONTROL_PERIOD = 64;
    Svf left_a, left_b, right_a, right_b;
    // Starts on the first target, so the track does not open with a sweep from some other value.
    double log_cutoff = std::log(pad_cutoff_at(0.0));
    for (size_t i = 0; i < TRACK_FRAMES; ++i) {
        if (i % CONTROL_PERIOD == 0) {
            const double target = std::log(pad_cutoff_at(static_cast<double>(i) / SAMPLE_RATE));
            // Moves 8 percent of the remaining way at each update, a time constant of about 17 ms.
            // Working in logarithms makes upward and downward jumps take equally long.
            log_cutoff += 0.08 * (target - log_cutoff);
            const double cutoff = std::exp(log_cutoff);
            // Each side passes through two filters in series. The two resonances differ on
            // purpose: together they come close to a Butterworth response, flat up to the cutoff,
            // while two equal stages would sag or peak there.
            left_a.tune(cutoff, 0.54);
            left_b.tune(cutoff, 1.31);
            right_a.tune(cutoff, 0.54);
            right_b.tune(cutoff, 1.31);
        }
        left_a.process(bus.left[i]);
        left_b.process(left_a.low);
        right_a.process(bus.right[i]);
        right_b.process(right_a.low);
        bus.left[i] = static_cast<float>(left_b.low);
        bus.right[i] = static_cast<float>(right_b.low);
    }
}

// ---------------------------------------------------------------------------------------------
// Bass

void render_bass_note(Bus& bus, double t, double length, int note, float velocity)
{
    // A saw for the edge and a sine at the same pitch for weight, both through one low-pass that
    // opens at the attack and closes again. Velocity sets both the level and how far the filter
    // opens.
    const double step = midi_hz(note) / SAMPLE_RATE;
    const size_t begin = to_frame(t);
    const size_t hold = to_frames(length);
    const size_t attack = to_frames(0.004);
    const size_t release = to_frames(0.04);
    Saw saw;
    Svf filter;
    double sine_phase = 0.0;
    for (size_t n = 0; n < hold + release && begin + n < TRACK_FRAMES; ++n) {
        if (n % 16 == 0) {
            const double seconds = static_cast<double>(n) / SAMPLE_RATE;
            // At full velocity the cutoff starts at 1170 Hz and falls towards 170 Hz with a time
            // constant of 80 ms. That fall is the pluck. At 16 frames per update the steps are too
            // small to hear.
            filter.tune(170.0 + 1000.0 * velocity * std::exp(-seconds / 0.08), 0.9);
        }
        const double raw = 0.55 * saw.next(step) + 0.8 * std::sin(TWO_PI * sine_phase);
        sine_phase += step;
        if (sine_phase >= 1.0)
            sine_phase -= 1.0;
        filter.process(raw);
        double env = n < attack ? static_cast<double>(n) / attack : 1.0;
        if (n >= hold)
            env *= 1.0 - static_cast<double>(n - hold) / release;
        const float value = static_cast<float>(filter.low * env) * velocity * BASS_GAIN;
        // Added equally to both sides, without panning, so the low end stays in the centre.
        bus.add(begin + n, value, value);
    }
}

// Sixteen steps a bar: 'r' plays the chord's root, 'o' the octave above and '.' nothing. LONG has
// no pattern; render_bass deals with it before asking for one, so null there means no bass.
const char* bass_pattern(Bass style)
{
    switch (style) {
    case Bass::EIGHTHS: return "r.r.r.r.r.r.r.r.";
    case Bass::OFFBEAT: return "..r...r...r...r.";
    case Bass::OCTAVES: return "r.o.r.o.r.o.r.o.";
    case Bass::SYNCOPATED: return "r..r..r...r..o..";
    case Bass::ROLLING: return ".rrr.rrr.rrr.rro";
    default: return nullptr;
    }
}

// Counts the steps from one note to the next, wrapping into the following bar. In
// "r..r..r...r..o.." the note on step 13 finds step 0 after 3 steps. A lone note gets 16.
int steps_to_next_onset(const char* pattern, int step)
{
    for (int d = 1; d < 16; ++d) {
        if (pattern[(step + d) % 16] != '.')
            return d;
    }
    return 16;
}

// One held note per chord, ending slightly early so that the next one has a clear attack.
void render_sustained_bass(Bus& bus, size_t s, float velocity)
{
    const Section& section = SECTIONS[s];
    for (int b = 0; b < section.beats; b += section.beats_per_chord) {
        // The last chord may have fewer beats left than a full one; the nine-beat section leaves
        // it one.
        const int beats = std::min(section.beats_per_chord, section.beats - b);
        const double length = beats * beat_length(s) * 0.95;
        render_bass_note(bus, beat_time(s, b), length, CHORDS[chord_at(section, b)].bass, velocity);
    }
}

void render_bass(Bus& bus)
{
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        const Section& section = SECTIONS[s];
        const float velocity = section.drums == Drums::SOFT ? BASS_SOFT : 1.0f;
        if (section.bass == Bass::LONG) {
            render_sustained_bass(bus, s, velocity);
            continue;
        }
        const char* pattern = bass_pattern(section.bass);
        if (!pattern)
            continue;
        // Pattern steps are sixteenth notes, four to a beat, and follow the section's own beat
        // length.
        const double step_seconds = beat_length(s) / 4.0;
        // The bass drops out for the last beat so the fill and the next downbeat hit harder.
        const int last_step = (section.beats - (has_next(s) ? 1 : 0)) * 4;
        for (int i = 0; i < last_step; ++i) {
            const char symbol = pattern[i % 16];
            if (symbol == '.')
                continue;
            const Chord chord = chord_at(section, i / 4.0);
            const int note = CHORDS[chord].bass + (symbol == 'o' ? 12 : 0);
            // A note fills the space to the next one but at most one beat, and 0.8 of that is
            // played. In the rolling pattern the notes on steps 1 and 2 get one step each, while
            // step 3 gets two because step 4 is empty.
            const int gap = std::min(steps_to_next_onset(pattern, i % 16), 4);
            const float accent = (i % 4 == 0) ? 1.0f : 0.85f;
            render_bass_note(bus, beat_time(s, i / 4.0), gap * step_seconds * 0.8, note,
                             velocity * accent);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Bells (arpeggios) and lead

void render_bell(Bus& bus, double t, int note, float velocity, double decay, double pan)
{
    // Two-operator FM: a sine at twice the note's frequency shifts the phase of the sine that is
    // heard. The 2:1 ratio keeps the overtones harmonic, so it sounds tuned rather than
    // clangorous.
    const double step = midi_hz(note) / SAMPLE_RATE;
    const size_t begin = to_frame(t);
    // After 4.5 time constants the level is about 1 percent. Long decays stop at 4 s while still
    // audible, and the taper closes the remaining level.
    const size_t length = to_frames(std::min(decay * 4.5, 4.0));
    const size_t fade = to_frames(0.05);
    const PanGains gains = pan_gains(pan);
    double carrier = 0.0;
    double modulator = 0.0;
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        // The modulation index falls faster than the level: a bright strike that mellows.
        const double index = 0.35 + 2.2 * std::exp(-seconds / 0.12);
        // The first factor brings the level up over about 1.5 ms, so that the strike does not
        // click, and the second is the decay.
        const double amp = (1.0 - std::exp(-seconds / 0.0015)) * std::exp(-seconds / decay);
        const double value = std::sin(TWO_PI * carrier + index * std::sin(TWO_PI * modulator));
        carrier += step;
        modulator += 2.0 * step;
        // Only the fraction of a cycle matters to the sine. Dropping the whole cycles keeps the
        // phases small and precise.
        carrier -= std::floor(carrier);
        modulator -= std::floor(modulator);
        const float out = static_cast<float>(value * amp) * velocity * BELL_GAIN
                          * tail_taper(n, length, fade);
        bus.add_panned(begin + n, out, gains);
    }
}

// start_beat and step are in beats, decay in seconds. A style that plays needs a step above zero,
// because render_arps advances by it and would otherwise never finish.
struct ArpTiming {
    double start_beat;
    double step;
    double decay;
    float velocity;
};

ArpTiming arp_timing(Arp style, double beat)
{
    // Asked again for each note, so a style can change its pace within a section. start_beat is
    // read only from the first call, at beat 0, so both INTRO cases give the same value.
    switch (style) {
    case Arp::INTRO:
        // Quarter notes after the first chords, doubling up for the second half of the intro.
        return beat < 64.0 ? ArpTiming{16.0, 1.0, 1.4, 0.55f} : ArpTiming{16.0, 0.5, 0.9, 0.6f};
    case Arp::QUARTERS: return {0.0, 1.0, 1.3, 0.65f};
    case Arp::EIGHTHS: return {0.0, 0.5, 0.6, 0.7f};
    case Arp::SIXTEENTHS: return {0.0, 0.25, 0.3, 0.6f};
    default: return {0.0, 0.0, 0.0, 0.0f};
    }
}

void render_arps(Bus& bus)
{
    // Indexes into the chord's four pad notes. The figure climbs and then rocks between the upper
    // voices; it is counted in notes, so it takes eight beats in quarters but two in sixteenths.
    static const int ORDER[8] = {0, 1, 2, 3, 2, 3, 1, 2};
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        const Section& section = SECTIONS[s];
        if (section.arp == Arp::NONE)
            continue;
        int index = 0;
        double beat = arp_timing(section.arp, 0.0).start_beat;
        // The margin keeps a note that lands on the section's end from being played on top of the
        // next downbeat.
        while (beat < section.beats - 1e-9) {
            const ArpTiming timing = arp_timing(section.arp, beat);
            const Chord chord = chord_at(section, beat);
            // The same notes as the pad, one octave up. The bells always agree with the chord and
            // stay clear of the pad's range.
            const int note = CHORDS[chord].pad[ORDER[index % 8]] + 12;
            const bool on_beat = std::fabs(beat - std::round(beat)) < 1e-9;
            // Notes between beats are softer, so the beat is still felt in fast figures.
            // Quarter-note styles are all on the beat and get full velocity.
            const float velocity = timing.velocity * (on_beat ? 1.0f : 0.8f);
            const double pan = (index % 2 == 0) ? -0.45 : 0.45;
            render_bell(bus, beat_time(s, beat), note, velocity, timing.decay, pan);
            beat += timing.step;
            ++index;
        }
    }
}

// A melody note in section beats; render_leads turns it into seconds with that section's beat
// length. The same tune therefore fits sections of slightly different tempo.
struct Note {
    double beat;
    double length;   // beats
    int midi;
    float velocity;
};

// A natural minor from A; melodies are written in degrees of it so they cannot leave the key.
const int MINOR_SCALE[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr int SCALE_ROOT = 57;
constexpr int LEAD_LOW = 7;     // A4
constexpr int LEAD_HOME = 10;   // D5
constexpr int LEAD_HIGH = 15;   // A5

// Degrees count up from SCALE_ROOT, seven to an octave: degree 10 is one octave plus the fourth
// scale note, 57 + 12 + 5 = 74. They must not be negative, since the remainder would index before
// the table.
int degree_to_midi(int degree)
{
    return SCALE_ROOT + 12 * (degree / 7) + MINOR_SCALE[degree % 7];
}

// Compares pitch classes, so a tone counts in any octave.
bool is_chord_tone(int degree, Chord chord)
{
    const int pitch_class = degree_to_midi(degree) % 12;
    for (int tone : CHORDS[chord].triad) {
        if (tone == pitch_class)
            return true;
    }
    return false;
}

// Searches the lead's range and keeps the closest match. On a tie the lower note wins, because
// only a strictly smaller distance replaces the best. Over C major, degree 10 (D) lies one step
// from both C at 9 and E at 11, and gives 9. With no match the degree comes back unchanged.
int nearest_tone(int degree, Chord chord, bool root_only)
{
    int best = degree;
    int best_distance = 1000;
    for (int d = LEAD_LOW; d <= LEAD_HIGH; ++d) {
        const bool wanted = root_only ? degree_to_midi(d) % 12 == CHORDS[chord].triad[0]
                                      : is_chord_tone(d, chord);
        if (wanted && std::abs(d - degree) < best_distance) {
            best = d;
            best_distance = std::abs(d - degree);
        }
    }
    return best;
}

// The line keeps a direction and turns now and then or at the edge of the range, so it flows in
// arcs instead of hovering around one note.
struct Contour {
    // The current note and the way the line is moving, +1 up or -1 down. Both carry over from note
    // to note within a phrase.
    int degree = LEAD_HOME;
    int direction = 1;

    void maybe_turn(Rng& rng)
    {
        // Within one degree of either edge the direction is forced back into the range, without a
        // random draw. In between, the line turns three times in ten.
        if (degree >= LEAD_HIGH - 1)
            direction = -1;
        else if (degree <= LEAD_LOW + 1)
            direction = 1;
        else if (rng.uniform() < 0.3)
            direction = -direction;
    }

    // Strong notes land on chord tones, which is what keeps a generated line from sounding wrong.
    void to_chord_tone(Chord chord, Rng& rng)
    {
        // Now and then a chord tone is simply repeated. Otherwise the search below starts one
        // degree away, so the line moves on even when it already sits on a chord tone.
        if (is_chord_tone(degree, chord) && rng.uniform() < 0.12)
            return;
        maybe_turn(rng);
        // Takes the nearest chord tone within four degrees in the current direction, then tries
        // the other way. The direction that succeeded is kept, and that continues the arc. Two
        // failures flip it twice, which restores it before the fallback.
        for (int turn = 0; turn < 2; ++turn) {
            for (int leap = 1; leap <= 4; ++leap) {
                const int d = degree + leap * direction;
                if (d < LEAD_LOW || d > LEAD_HIGH)
                    break;
                if (is_chord_tone(d, chord)) {
                    degree = d;
                    return;
                }
            }
            direction = -direction;
        }
        degree = nearest_tone(degree, chord, false);
    }

    // Passing notes move by a step or two, mostly the way the line is already going.
    void pass(Rng& rng)
    {
        maybe_turn(rng);
        const int step = (rng.uniform() < 0.75 ? 1 : 2) * direction;
        degree = std::clamp(degree + step, LEAD_LOW, LEAD_HIGH);
    }
};

// One bar in eighth notes: 'x' starts a note, '-' holds it, '.' rests.
const char* const BUSY_BARS[] = {"x-xx-x--", "x--x--x-", "x-x-x-x-", "x--x-xx-", "xx-x--x-"};
// Each bar starts with 'x', because compose_lead settles the phrase on the root only at the first
// eighth of the fourth bar. All bar strings need eight characters, as every index from 0 to 7 is
// read.
const char* const CADENCE_BARS[] = {"x-x-----", "x--x----", "x-------"};
const char* const GENTLE_BARS[] = {"x---x---", "x--x----", "x-----x-", "x--x--x-"};

template <size_t N>
const char* pick(const char* const (&bars)[N], Rng& rng)
{
    return bars[rng.below(static_cast<int>(N))];
}

// Counts the note itself and the '-' marks after it, up to the end of the bar: in "x--x--x-" the
// note at 0 lasts three eighths. Notes never cross into the next bar.
int held_eighths(const char* bar, int start)
{
    int length = 1;
    while (start + length < 8 && bar[start + length] == '-')
        ++length;
    return length;
}

// Four-bar phrases whose third bar repeats the first bar's rhythm (call and answer) and whose
// last bar settles. Phrases alternate between two seeds, so the tune comes back as A B A B.
std::vector<Note> compose_lead(const Section& section)
{
    std::vector<Note> notes;
    const bool gentle = section.lead == Lead::GENTLE;
    // Rhythm has its own generator, drawn once per section, so the phrases share their rhythms.
    // Pitches come from a separate one below.
    Rng rhythm(static_cast<uint64_t>(section.melody_seed));
    const char* bars[4];
    bars[0] = gentle ? pick(GENTLE_BARS, rhythm) : pick(BUSY_BARS, rhythm);
    bars[1] = gentle ? pick(GENTLE_BARS, rhythm) : pick(BUSY_BARS, rhythm);
    bars[2] = bars[0];
    bars[3] = gentle ? "x-------" : pick(CADENCE_BARS, rhythm);

    for (int phrase = 0; phrase * 16 < section.beats; ++phrase) {
        // Even phrases get one seed and odd phrases the next. Multiplying by 31 keeps the pairs of
        // different melody seeds apart: seed 3 uses 94 and 95, seed 7 uses 218 and 219.
        Rng rng(static_cast<uint64_t>(section.melody_seed) * 31 + static_cast<uint64_t>(phrase % 2) + 1);
        // Starts afresh at LEAD_HOME for each phrase. Carrying the last note over would make the
        // returning phrases differ.
        Contour line;
        for (int bar = 0; bar < 4; ++bar) {
            for (int e = 0; e < 8; ++e) {
                if (bars[bar][e] != 'x')
                    continue;
                const double beat = phrase * 16 + bar * 4 + e * 0.5;
                // The last phrase may be cut off. In the 19-beat section the second phrase begins
                // at beat 16 and ends after three beats.
                if (beat >= section.beats)
                    return notes;
                const int eighths = held_eighths(bars[bar], e);
                // Only single off-beat eighths may pass through notes outside the chord.
                const bool strong = e == 0 || e == 4 || eighths >= 2;
                const Chord chord = chord_at(section, beat);
                // This must come before the strong-note case, which would also match here and
                // might choose the third or fifth. It also draws no random number.
                if (bar == 3 && e == 0)
                    line.degree = nearest_tone(line.degree, chord, true);   // phrases settle on the root
                else if (strong)
                    line.to_chord_tone(chord, rng);
                else
                    line.pass(rng);
                // Keeps a held note inside its section: three eighths starting at beat 18.5 of 19
                // last 0.5 beats instead of 1.5.
                const double length = std::min(eighths * 0.5, section.beats - beat);
                notes.push_back({beat, length, degree_to_midi(line.degree), strong ? 1.0f : 0.8f});
            }
        }
    }
    return notes;
}

void render_lead_note(Bus& bus, double t, double length, int note, float velocity, bool gentle, double pan)
{
    // Two saws about six cents either side of the note, through a low-pass that closes after the
    // attack. The gentle version starts darker and its filter closes more slowly.
    const double base = midi_hz(note) / SAMPLE_RATE;
    const size_t begin = to_frame(t);
    // The note is let go a little early, so repeated notes stay separate while the release fills
    // most of the gap.
    const size_t hold = to_frames(length * 0.92);
    const size_t release = to_frames(0.12);
    const size_t attack = to_frames(0.012);
    const PanGains gains = pan_gains(pan);
    Saw a, b;
    // A fixed offset keeps the two saws from resetting together on the first cycle, without
    // needing a random draw.
    b.phase = 0.37;
    Svf filter;
    double step = base;
    for (size_t n = 0; n < hold + release && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        if (n % 16 == 0) {
            const double cutoff = gentle ? 1100.0 + 900.0 * std::exp(-seconds / 0.3)
                                         : 1700.0 + 2600.0 * std::exp(-seconds / 0.18);
            filter.tune(cutoff, 0.8);
            // Vibrato only on held notes, eased in, as a player would.
            const double depth = 0.12 * smoothstep((seconds - 0.2) / 0.3);
            // Always worked out from `base`, never from the previous step, so the vibrato swings
            // around the true pitch and cannot drift. It reaches 0.12 of a semitone half a second
            // into the note.
            step = base * std::pow(2.0, depth * std::sin(TWO_PI * 5.3 * seconds) / 12.0);
        }
        filter.process(0.5 * (a.next(step * 1.0035) + b.next(step / 1.0035)));
        // After a 12 ms attack the level eases down to 0.75 and stays there until the release,
        // which scales whatever level is left.
        double env = n < attack ? static_cast<double>(n) / attack : 0.75 + 0.25 * std::exp(-seconds / 0.25);
        if (n >= hold)
            env *= 1.0 - static_cast<double>(n - hold) / release;
        const float value = static_cast<float>(filter.low * env) * velocity * LEAD_GAIN;
        bus.add_panned(begin + n, value, gains);
    }
}

void render_leads(Bus& bus)
{
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        const Section& section = SECTIONS[s];
        if (section.lead == Lead::NONE)
            continue;
        const bool gentle = section.lead == Lead::GENTLE;
        for (const Note& note : compose_lead(section)) {
            const double t = beat_time(s, note.beat);
            const double length = note.length * beat_length(s);
            render_lead_note(bus, t, length, note.midi, note.velocity, gentle, 0.1);
            // The doubling voice plays the same line an octave lower, at 60 percent and on the
            // other side, so it thickens the tune without covering it.
            if (section.lead == Lead::DOUBLED)
                render_lead_note(bus, t, length, note.midi - 12, note.velocity * 0.6f, gentle, -0.25);
        }
    }
}

// Repeats alternate between the two sides, and each one comes back a little darker.
void ping_pong(Bus& bus)
{
    // Only the left line receives the input; the right line is fed by the left one, and the left
    // by the right. Repeats are heard left after 0.368 s, right after 0.736 s, and so on.
    const size_t delay = to_frames(ECHO_SECONDS);
    std::vector<float> left_line(delay, 0.0f), right_line(delay, 0.0f);
    float left_tone = 0.0f, right_tone = 0.0f;
    size_t pos = 0;
    for (size_t i = 0; i < TRACK_FRAMES; ++i) {
        // The input is read before the echo is added to the same bus further down. Feedback
        // therefore goes only through the two lines, at the intended level.
        const float in = 0.5f * (bus.left[i] + bus.right[i]);
        const float out_left = left_line[pos];
        const float out_right = right_line[pos];
        // A one-pole low-pass on what is fed back, not on what is heard at once. Each trip through
        // a line removes more treble.
        left_tone += 0.35f * (out_left - left_tone);
        right_tone += 0.35f * (out_right - right_tone);
        left_line[pos] = in + ECHO_FEEDBACK * right_tone;
        right_line[pos] = ECHO_FEEDBACK * left_tone;
        bus.add(i, ECHO_WET * out_left, ECHO_WET * out_right);
        if (++pos == delay)
            pos = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Drums

enum class Hit { KICK, BOOM, SNARE, CLAP, HAT, OPEN_HAT, CRASH, TOM, RISER };

// One scheduled drum sound, with its time in seconds on the whole track. `param` means something
// only for toms and risers.
struct DrumHit {
    Hit kind;
    double time;
    float velocity;
    double param;   // tom pitch in Hz, riser length in seconds
};

// Sixteen steps a bar: 'x' full, 'o' medium, '-' ghost, '.' nothing.
struct DrumPattern {
    // A null row is an instrument that does not play in this pattern; step_velocity reads it as
    // silence.
    const char* kick;
    const char* snare;
    const char* clap;
    const char* hat;
    const char* open_hat;   // replaces the closed hat on its steps
};

//                                       kick                snare               clap                hat                 open hat
const DrumPattern PATTERN_PULSE    = {"x...x...x...x...", nullptr,            "....x.......x...", "..o...o...o...o.", nullptr};
const DrumPattern PATTERN_DRIVE    = {"x...x...x...x...", "....o.......o...", "....x.......x...", "--x---x---x---x-", nullptr};
const DrumPattern PATTERN_HALFTIME = {"x.........x.....", "........x.......", nullptr,            "o.-.o.-.o.-.o.-.", nullptr};
const DrumPattern PATTERN_BREAK    = {"x.....x...x.....", "....x..-.-..x..-", nullptr,            "o-o-o-o-o-o-o-o-", nullptr};
// Also used by the build, which then leaves out snares, claps and hats near its end. The closed
// hats cover every step, but on the open-hat steps only the open one sounds.
const DrumPattern PATTERN_FULL     = {"x...x...x...x...", "....x.......x...", "....o.......o...", "----------------", "..o...o...o...o."};
const DrumPattern PATTERN_PEAK     = {"x...x...x...x..o", "....x.......x...", "....x.......x...", "x-x-x-x-x-x-x-x-", "..o...o...o...o."};
const DrumPattern PATTERN_SOFT     = {"o.......-.......", "........-.......", nullptr,            "..-...-...-...-.", nullptr};

// Null means the style has no groove. schedule_section_drums tests for that before calling
// schedule_pattern, which uses the result unchecked.
const DrumPattern* pattern_for(Drums style)
{
    switch (style) {
    case Drums::PULSE: return &PATTERN_PULSE;
    case Drums::DRIVE: return &PATTERN_DRIVE;
    case Drums::HALFTIME: return &PATTERN_HALFTIME;
    case Drums::BREAK: return &PATTERN_BREAK;
    case Drums::FULL: return &PATTERN_FULL;
    case Drums::BUILD: return &PATTERN_FULL;
    case Drums::PEAK: return &PATTERN_PEAK;
    case Drums::SOFT: return &PATTERN_SOFT;
    default: return nullptr;
    }
}

float step_velocity(const char* pattern, int step)
{
    if (!pattern)
        return 0.0f;
    switch (pattern[step % 16]) {
    case 'x': return 1.0f;
    case 'o': return 0.65f;
    case '-': return 0.35f;
    default: return 0.0f;
    }
}

// Drops silent hits, so schedule_pattern can offer every step of every row without testing for
// rests first.
void add_hit(std::vector<DrumHit>& hits, Hit kind, double time, float velocity, double param = 0.0)
{
    if (velocity > 0.0f)
        hits.push_back({kind, time, velocity, param});
}

// Lays the pattern over the first `steps` sixteenths; the rest is left for a fill. Steps count
// from the section's start, so each section opens on the first step of the pattern.
void schedule_pattern(std::vector<DrumHit>& hits, size_t s, int steps)
{
    const Section& section = SECTIONS[s];
    const DrumPattern& pattern = *pattern_for(section.drums);
    // The length of the whole section, not of `steps`, because the build's thinning is measured
    // from the section's end. For its 30 beats that is 120 steps: snares stop at step 88 and hats
    // at step 104.
    const int total_steps = section.beats * 4;
    const bool build = section.drums == Drums::BUILD;
    for (int i = 0; i < steps; ++i) {
        const double t = beat_time(s, i / 4.0);
        const int k = i % 16;
        add_hit(hits, Hit::KICK, t, step_velocity(pattern.kick, k));
        // During the build's last eight beats the roll takes over the snare and the hats thin out.
        const bool rolling = build && i >= total_steps - 32;
        if (!rolling) {
            add_hit(hits, Hit::SNARE, t, step_velocity(pattern.snare, k));
            add_hit(hits, Hit::CLAP, t, step_velocity(pattern.clap, k));
        }
        // The kick was added above this point, so it alone keeps going to the end of the build.
        if (build && i >= total_steps - 16)
            continue;
        const float open = step_velocity(pattern.open_hat, k);
        if (open > 0.0f)
            add_hit(hits, Hit::OPEN_HAT, t, open);
        else
            add_hit(hits, Hit::HAT, t, step_velocity(pattern.hat, k));
    }
}

// A beat or two of snare and toms before the next section, varied so the marks don't all sound alike.
void schedule_fill(std::vector<DrumHit>& hits, size_t s, int fill_beats)
{
    const Section& section = SECTIONS[s];
    const double sixteenth = beat_length(s) / 4.0;
    // The longer fill only adds this lead-in on the second-last beat; the last beat below is the
    // same for both lengths.
    if (fill_beats == 2) {
        const double t = beat_time(s, section.beats - 2);
        add_hit(hits, Hit::KICK, t, 0.9f);
        add_hit(hits, Hit::SNARE, t, 0.5f);
        add_hit(hits, Hit::SNARE, t + 2 * sixteenth, 0.6f);
    }
    const double t = beat_time(s, section.beats - 1);
    // The section's index chooses one of three endings: a growing snare run, four falling toms, or
    // two snares followed by two toms.
    switch (s % 3) {
    case 0:
        for (int i = 0; i < 4; ++i)
            add_hit(hits, Hit::SNARE, t + i * sixteenth, 0.55f + 0.15f * i);
        break;
    case 1: {
        static const double PITCHES[4] = {220.0, 170.0, 130.0, 100.0};
        for (int i = 0; i < 4; ++i)
            add_hit(hits, Hit::TOM, t + i * sixteenth, 0.8f, PITCHES[i]);
        break;
    }
    default:
        add_hit(hits, Hit::SNARE, t, 0.7f);
        add_hit(hits, Hit::SNARE, t + sixteenth, 0.85f);
        add_hit(hits, Hit::TOM, t + 2 * sixteenth, 0.85f, 150.0);
        add_hit(hits, Hit::TOM, t + 3 * sixteenth, 0.9f, 105.0);
        break;
    }
}

void schedule_roll(std::vector<DrumHit>& hits, size_t s, double from_beat, double to_beat,
                   double step_beats, float from_velocity, float to_velocity)
{
    // `to_beat` is left out: from beat 4 to 8 in steps of 0.25 there are 16 hits, the last at
    // 7.75. Rounding stops a tiny error in the division from losing a hit. Velocity reaches its
    // final value on that last hit.
    const int count = static_cast<int>(std::lround((to_beat - from_beat) / step_beats));
    for (int i = 0; i < count; ++i) {
        const float progress = count > 1 ? static_cast<float>(i) / (count - 1) : 1.0f;
        add_hit(hits, Hit::SNARE, beat_time(s, from_beat + i * step_beats),
                from_velocity + (to_velocity - from_velocity) * progress);
    }
}

// The length is measured to the section's end, so the sweep peaks exactly on the next downbeat
// whatever the tempo. It travels in the hit's `param`.
void schedule_riser(std::vector<DrumHit>& hits, size_t s, double beats_before_end, float velocity)
{
    const double t = beat_time(s, SECTIONS[s].beats - beats_before_end);
    add_hit(hits, Hit::RISER, t, velocity, section_end(s) - t);
}

float crash_velocity(Drums style)
{
    switch (style) {
    case Drums::RISE: return 0.5f;
    case Drums::SOFT: return 0.7f;
    default: return 1.0f;
    }
}

// Gathers everything one section plays: the opening crash, the groove, the fill, and the rolls and
// risers that lead out. The first section has no crash, as nothing comes before it.
void schedule_section_drums(std::vector<DrumHit>& hits, size_t s)
{
    const Section& section = SECTIONS[s];
    const double beats = section.beats;
    if (s > 0) {
        add_hit(hits, Hit::CRASH, section.start, crash_velocity(section.drums));
        // With no groove to follow the crash, one deep hit marks the start. It also ducks the
        // pads, because sidechain_gain treats it like a kick.
        if (section.drums == Drums::NONE || section.drums == Drums::RISE)
            add_hit(hits, Hit::BOOM, section.start, 1.0f);
    }

    const bool groove = pattern_for(section.drums) != nullptr;
    const bool build = section.drums == Drums::BUILD;
    int fill_beats = 0;
    // Room is kept for a fill only where a groove leads into another section. The build is left
    // out because its rolls already fill its last eight beats, and a short section gives up one
    // beat instead of two.
    if (groove && has_next(s) && !build)
        fill_beats = section.beats >= 24 ? 2 : 1;
    if (groove)
        schedule_pattern(hits, s, (section.beats - fill_beats) * 4);
    if (fill_beats > 0)
        schedule_fill(hits, s, fill_beats);

    if (build) {
        // Eighths for four beats, then sixteenths for four. The second roll starts below the level
        // where the first one ended, so the doubled speed does not arrive as a jump in loudness.
        schedule_roll(hits, s, beats - 8, beats - 4, 0.5, 0.4f, 0.7f);
        schedule_roll(hits, s, beats - 4, beats, 0.25, 0.55f, 1.0f);
        schedule_riser(hits, s, 8, 1.0f);
    }
    if (section.drums == Drums::PEAK) {
        // Starts at 16 because the crash on beat 0 is already there. In the 24-beat peak this adds
        // a single crash.
        for (int b = 16; b < section.beats; b += 16)
            add_hit(hits, Hit::CRASH, beat_time(s, b), 0.6f);
    }
    if (section.drums == Drums::RISE) {
        schedule_roll(hits, s, 0, beats, 0.25, 0.2f, 1.0f);
        schedule_riser(hits, s, beats, 1.0f);
    }
    if (section.drums == Drums::NONE && has_next(s)) {
        if (s == 0) {
            // The dive: a swell and a snare roll pull the calm opening into the first drop.
            schedule_roll(hits, s, beats - 2, beats, 0.25, 0.25f, 0.9f);
            schedule_riser(hits, s, 8, 0.9f);
        } else {
            add_hit(hits, Hit::TOM, beat_time(s, beats - 1), 0.45f, 160.0);
            add_hit(hits, Hit::TOM, beat_time(s, beats - 0.5), 0.5f, 115.0);
        }
    }
}

// Hits are grouped by section and not sorted by time. Nothing needs them sorted, since sounds are
// added and the ducking takes a minimum, but the order does fix which noise each hit gets.
std::vector<DrumHit> schedule_drums()
{
    std::vector<DrumHit> hits;
    for (size_t s = 0; s < SECTION_COUNT; ++s)
        schedule_section_drums(hits, s);
    return hits;
}

// Serves both the kick and the longer, lower boom: `decay` and `floor_hz` make the difference. The
// length is four time constants, where less than 2 percent is left for the taper to close.
void render_kick(Bus& bus, double t, float velocity, double decay, double floor_hz, Rng& rng)
{
    const size_t begin = to_frame(t);
    const size_t length = to_frames(decay * 4.0);
    const size_t fade = to_frames(0.02);
    double phase = 0.0;
    double click = 0.0;
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        // The pitch drops from 120 Hz above the floor with a time constant of 30 ms, from 168 to
        // 48 Hz for the kick. The phase is summed step by step, because multiplying a changing
        // frequency by time would bend the pitch wrongly.
        phase += (floor_hz + 120.0 * std::exp(-seconds / 0.03)) / SAMPLE_RATE;
        const double body = std::sin(TWO_PI * phase) * std::exp(-seconds / decay);
        click += 0.35 * (rng.noise() - click);   // softened so the attack is a thud, not a tick
        const double raw = body + 0.3 * click * std::exp(-seconds / 0.004);
        // Soft saturation adds overtones that small speakers can reproduce. Dividing by tanh(1.5)
        // brings a raw value of 1 back to 1, so the shaping does not change the nominal level.
        const float value = static_cast<float>(std::tanh(1.5 * raw) / std::tanh(1.5))
                            * velocity * KICK_GAIN * tail_taper(n, length, fade);
        bus.add(begin + n, value, value);
    }
}

// A falling tone for the drum's body and filtered noise for its wires. The noise lasts about twice
// as long as the tone.
void render_snare(Bus& bus, Bus& send, double t, float velocity, Rng& rng)
{
    const size_t begin = to_frame(t);
    const size_t length = to_frames(0.45);
    const size_t fade = to_frames(0.03);
    const PanGains gains = pan_gains(-0.1);
    Svf body;
    body.tune(1900.0, 0.7);
    double phase = 0.0;
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        phase += (175.0 + 60.0 * std::exp(-seconds / 0.02)) / SAMPLE_RATE;
        const double tone = std::sin(TWO_PI * phase) * std::exp(-seconds / 0.055);
        body.process(rng.noise());
        // One filter pass yields both the mid-range body and the treble of the noise, so the two
        // parts stay in step.
        const double noise = (0.9 * body.band + 0.35 * body.high) * std::exp(-seconds / 0.11);
        const float value = static_cast<float>(0.55 * tone + 0.8 * noise) * velocity * SNARE_GAIN
                            * tail_taper(n, length, fade);
        bus.add_panned(begin + n, value, gains);
        // The send gets the finished sample, after level and taper, so the room fades with the
        // drum and softer hits make softer reverb.
        send.add_panned(begin + n, value * SNARE_SEND, gains);
    }
}

void render_clap(Bus& bus, Bus& send, double t, float velocity, Rng& rng)
{
    static const double BURSTS[3] = {0.0, 0.011, 0.022};
    const size_t begin = to_frame(t);
    const size_t length = to_frames(0.4);
    const size_t fade = to_frames(0.03);
    const PanGains gains = pan_gains(0.1);
    Svf tone;
    tone.tune(1150.0, 1.4);
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        // Several hands a few milliseconds apart, then the room.
        double env = 0.0;
        // The three bursts start at 0, 11 and 22 ms, each fading with a 6 ms time constant. They
        // overlap a little but are still heard as separate claps; the longer tail starts at 30 ms.
        for (double start : BURSTS) {
            if (seconds >= start)
                env += std::exp(-(seconds - start) / 0.006);
        }
        if (seconds >= 0.03)
            env += 0.7 * std::exp(-(seconds - 0.03) / 0.12);
        tone.process(rng.noise());
        const float value = static_cast<float>(tone.band * env) * velocity * CLAP_GAIN
                            * tail_taper(n, length, fade);
        bus.add_panned(begin + n, value, gains);
        send.add_panned(begin + n, value * SNARE_SEND, gains);
    }
}

void render_hat(Bus& bus, double t, float velocity, bool open, Rng& rng)
{
    // The only differences between the two hats are this decay and the side they sit on.
    const double decay = open ? 0.22 : 0.03;
    const size_t begin = to_frame(t);
    const size_t length = to_frames(decay * 5.0);
    const size_t fade = to_frames(0.01);
    const PanGains gains = pan_gains(open ? -0.25 : 0.25);
    // Two high-pass stages in series cut the lows twice as steeply as one, which leaves the noise
    // thin and metallic.
    Svf first, second;
    first.tune(7000.0, 0.7);
    second.tune(7000.0, 0.7);
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        first.process(rng.noise());
        second.process(first.high);
        const double env = (1.0 - std::exp(-seconds / 0.0005)) * std::exp(-seconds / decay);
        const float value = static_cast<float>(second.high * env) * velocity * HAT_GAIN
                            * tail_taper(n, length, fade);
        bus.add_panned(begin + n, value, gains);
    }
}

void render_crash(Bus& bus, Bus& send, double t, float velocity, Rng& rng)
{
    const size_t begin = to_frame(t);
    const size_t length = to_frames(3.5);
    const size_t fade = to_frames(0.6);
    // Each side gets its own noise, which is what makes the cymbal sound wide.
    Svf left, right;
    left.tune(3500.0, 0.6);
    right.tune(3500.0, 0.6);
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        left.process(rng.noise());
        right.process(rng.noise());
        // A short part for the strike and a long one for the wash. At 3.5 s the wash is still
        // faintly there, so the taper at the end is a long one.
        const double env = (1.0 - std::exp(-seconds / 0.001))
                           * (0.65 * std::exp(-seconds / 1.2) + 0.35 * std::exp(-seconds / 0.12));
        const float gain = static_cast<float>(env) * velocity * CRASH_GAIN * tail_taper(n, length, fade);
        const float l = static_cast<float>(left.high) * gain;
        const float r = static_cast<float>(right.high) * gain;
        bus.add(begin + n, l, r);
        send.add(begin + n, 0.2f * l, 0.2f * r);
    }
}

void render_tom(Bus& bus, Bus& send, double t, float velocity, double pitch)
{
    const size_t begin = to_frame(t);
    const size_t length = to_frames(0.7);
    const size_t fade = to_frames(0.05);
    // Higher toms to the right, as on a kit seen from the audience.
    const PanGains gains = pan_gains(std::clamp((pitch - 150.0) / 120.0, -0.6, 0.6));
    double phase = 0.0;
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double seconds = static_cast<double>(n) / SAMPLE_RATE;
        // Starts half as high again as the given pitch and settles within a tenth of a second or
        // so, like a struck skin.
        phase += pitch * (1.0 + 0.5 * std::exp(-seconds / 0.04)) / SAMPLE_RATE;
        const double value = std::sin(TWO_PI * phase) * std::exp(-seconds / 0.2);
        const float out = static_cast<float>(value) * velocity * TOM_GAIN * tail_taper(n, length, fade);
        bus.add_panned(begin + n, out, gains);
        send.add_panned(begin + n, out * 0.2f, gains);
    }
}

// Band-passed noise whose centre climbs from a rumble to a hiss, getting louder all the way.
void render_riser(Bus& bus, Bus& send, double t, double seconds, float velocity, Rng& rng)
{
    const size_t begin = to_frame(t);
    // The length comes from the hit, so the climb below always covers the full time to the
    // section's end. A zero length skips the loop, and the division by it is never reached.
    const size_t length = to_frames(seconds);
    const size_t fade = to_frames(0.015);
    Svf left, right;
    for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
        const double progress = static_cast<double>(n) / length;
        if (n % 32 == 0) {
            // Climbs by equal ratios from 300 Hz towards 7500 Hz and passes 1500 Hz halfway. The
            // right side sits 3 percent higher, and it has its own noise, for width.
            const double centre = 300.0 * std::pow(25.0, progress);
            left.tune(centre, 1.8);
            right.tune(centre * 1.03, 1.8);
        }
        left.process(rng.noise());
        right.process(rng.noise());
        // The square holds the level back at first: a quarter of full level halfway through. The
        // short taper then ends it just before the downbeat without a click.
        const float gain = static_cast<float>(progress * progress) * velocity * RISER_GAIN
                           * tail_taper(n, length, fade);
        const float l = static_cast<float>(left.band) * gain;
        const float r = static_cast<float>(right.band) * gain;
        bus.add(begin + n, l, r);
        send.add(begin + n, 0.3f * l, 0.3f * r);
    }
}

// All hits share one generator, so adding or removing a hit changes the noise of every later one.
// Toms use none.
void render_drums(const std::vector<DrumHit>& hits, Bus& bus, Bus& send)
{
    Rng rng(0x4452554D);
    for (const DrumHit& hit : hits) {
        switch (hit.kind) {
        case Hit::KICK: render_kick(bus, hit.time, hit.velocity, 0.24, 48.0, rng); break;
        case Hit::BOOM: render_kick(bus, hit.time, hit.velocity, 0.8, 38.0, rng); break;
        case Hit::SNARE: render_snare(bus, send, hit.time, hit.velocity, rng); break;
        case Hit::CLAP: render_clap(bus, send, hit.time, hit.velocity, rng); break;
        case Hit::HAT: render_hat(bus, hit.time, hit.velocity, false, rng); break;
        case Hit::OPEN_HAT: render_hat(bus, hit.time, hit.velocity, true, rng); break;
        case Hit::CRASH: render_crash(bus, send, hit.time, hit.velocity, rng); break;
        case Hit::TOM: render_tom(bus, send, hit.time, hit.velocity, hit.param); break;
        // Here `param` is the length in seconds and comes before the velocity, unlike in the tom
        // call.
        case Hit::RISER: render_riser(bus, send, hit.time, hit.param, hit.velocity, rng); break;
        }
    }
}

// Pads and bass dip under every kick: the groove breathes and the low end stays clear.
std::vector<float> sidechain_gain(const std::vector<DrumHit>& hits)
{
    // One gain per frame, 1 where nothing ducks. It is built from the hit list, not from rendered
    // audio, so it is ready before any drum has been played.
    std::vector<float> gain(TRACK_FRAMES, 1.0f);
    const size_t attack = to_frames(0.004);
    const size_t length = to_frames(0.5);
    const double release = 0.11 * SAMPLE_RATE;
    for (const DrumHit& hit : hits) {
        if (hit.kind != Hit::KICK && hit.kind != Hit::BOOM)
            continue;
        const size_t begin = to_frame(hit.time);
        for (size_t n = 0; n < length && begin + n < TRACK_FRAMES; ++n) {
            const double depth = n < attack ? static_cast<double>(n) / attack
                                            : std::exp(-static_cast<double>(n - attack) / release);
            // At the bottom of the dip a hit of velocity 1 gives 0.65 and one of 0.65 gives about
            // 0.77.
            const float g = 1.0f - DUCK_DEPTH * hit.velocity * static_cast<float>(depth);
            // Where two dips overlap the deeper one wins. Multiplying them would push the pads
            // down too far when kicks come close together.
            gain[begin + n] = std::min(gain[begin + n], g);
        }
    }
    return gain;
}

void apply_gain(Bus& bus, const std::vector<float>& gain)
{
    for (size_t i = 0; i < TRACK_FRAMES; ++i) {
        bus.left[i] *= gain[i];
        bus.right[i] *= gain[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Room and master

class Reverb {
public:
    Reverb()
    {
        // Delay lengths in frames, roughly 30 to 38 ms. The left side's lengths are primes, so the
        // echoes of different lines seldom fall together, which would ring like a pitch.
        static const size_t COMBS[4] = {1327, 1433, 1559, 1693};
        static const size_t ALLPASSES[2] = {263, 587};
        // The right side's lines are a little longer so the two sides decorrelate.
        for (size_t length : COMBS) {
            _left_combs.emplace_back(length);
            _right_combs.emplace_back(length + 31);
        }
        for (size_t length : ALLPASSES) {
            _left_allpasses.emplace_back(length);
            _right_allpasses.emplace_back(length + 19);
        }
    }

    // Mixes the send to mono and runs it through four combs in parallel, then two all-passes in
    // series, for each side. The lines keep their contents between calls, so a second track needs
    // a new object.
    void process(const Bus& send, Bus& target)
    {
        // Keeps low notes out of the tail, where they would only muddy the mix.
        const float highpass = static_cast<float>(std::exp(-TWO_PI * 180.0 / SAMPLE_RATE));
        float low = 0.0f;
        for (size_t i = 0; i < TRACK_FRAMES; ++i) {
            const float mono = 0.5f * (send.left[i] + send.right[i]);
            // A one-pole low-pass at about 180 Hz; subtracting its result from the signal leaves
            // what lies above.
            low = mono + highpass * (low - mono);
            // Scaled to a quarter because the outputs of four combs are added up.
            const float in = (mono - low) * 0.25f;
            float l = 0.0f, r = 0.0f;
            for (Comb& comb : _left_combs)
                l += comb.process(in);
            for (Comb& comb : _right_combs)
                r += comb.process(in);
            for (Allpass& pass : _left_allpasses)
                l = pass.process(l);
            for (Allpass& pass : _right_allpasses)
                r = pass.process(r);
            target.add(i, l * REVERB_WET, r * REVERB_WET);
        }
    }

private:
    // The share that survives each trip round a comb. It must stay below 1 for the tail to die
    // away; at 0.84 the low part of it falls by 60 dB in about 1.2 to 1.5 s.
    static constexpr float FEEDBACK = 0.84f;
    // Higher values make the treble of the tail fade sooner. The smoothing passes slow signals
    // unchanged, so it never raises the feedback.
    static constexpr float DAMPING = 0.3f;
    static constexpr float DIFFUSION = 0.5f;

    struct Comb {
        std::vector<float> line;
        size_t pos = 0;
        float damped = 0.0f;

        explicit Comb(size_t length) : line(length, 0.0f) {}

        float process(float in)
        {
            // Reads the oldest sample before overwriting it, so the delay is exactly the line's
            // length.
            const float out = line[pos];
            damped = out * (1.0f - DAMPING) + damped * DAMPING;
            line[pos] = in + damped * FEEDBACK;
            if (++pos == line.size())
                pos = 0;
            return out;
        }
    };

    struct Allpass {
        std::vector<float> line;
        size_t pos = 0;

        explicit Allpass(size_t length) : line(length, 0.0f) {}

        float process(float in)
        {
            // Passes all frequencies equally loud but smears each echo into several, which turns
            // the combs' separate repeats into a dense tail. It needs the same factor in both
            // places to stay level.
            const float delayed = line[pos];
            const float w = in + DIFFUSION * delayed;
            line[pos] = w;
            if (++pos == line.size())
                pos = 0;
            return delayed - DIFFUSION * w;
        }
    };

    std::vector<Comb> _left_combs, _right_combs;
    std::vector<Allpass> _left_allpasses, _right_allpasses;
};

// Eases in at the start and follows half a cosine at the end: halfway through the fade-out, at
// 206.75 s, the gain is 0.5.
float master_fade(size_t frame)
{
    const double seconds = static_cast<double>(frame) / SAMPLE_RATE;
    double gain = smoothstep(seconds / FADE_IN_END);
    if (seconds >= FADE_OUT_START) {
        // Held at 1 after FADE_OUT_END, because the cosine would otherwise start to rise again.
        const double progress = std::min(1.0, (seconds - FADE_OUT_START) / (FADE_OUT_END - FADE_OUT_START));
        gain *= 0.5 * (1.0 + std::cos(PI * progress));
    }
    return static_cast<float>(gain);
}

void remove_dc_and_fade(Bus& bus)
{
    // Sets the corner of the high-pass at about 3.5 Hz: low enough to leave the bass alone, high
    // enough to remove a constant offset.
    constexpr float POLE = 0.9995f;
    float last_in_l = 0.0f, last_out_l = 0.0f, last_in_r = 0.0f, last_out_r = 0.0f;
    for (size_t i = 0; i < TRACK_FRAMES; ++i) {
        const float l = bus.left[i] - last_in_l + POLE * last_out_l;
        const float r = bus.right[i] - last_in_r + POLE * last_out_r;
        // The raw input must be saved before the faded result overwrites it, and the saved output
        // is the one before the fade. Feeding faded values back would disturb the filter.
        last_in_l = bus.left[i];
        last_in_r = bus.right[i];
        last_out_l = l;
        last_out_r = r;
        const float fade = master_fade(i);
        bus.left[i] = l * fade;
        bus.right[i] = r * fade;
    }
}

// Minimum of `values` over [i - radius, i + radius] for every i, in one pass.
std::vector<float> sliding_minimum(const std::vector<float>& values, size_t radius)
{
    std::vector<float> out(values.size());
    // Holds indexes in rising order whose values rise too, so the front is always the window's
    // minimum. Each index enters and leaves once, which keeps the whole pass linear.
    std::deque<size_t> window;
    const size_t count = values.size();
    // Runs `radius` past the end, because out[i] can only be written once i + radius has been
    // seen. For {3, 1, 2, 5} and radius 1 the result is {1, 1, 1, 2}.
    for (size_t j = 0; j < count + radius; ++j) {
        if (j < count) {
            // An older value that is not smaller can never be the minimum again, since the new one
            // stays in the window longer.
            while (!window.empty() && values[window.back()] >= values[j])
                window.pop_back();
            window.push_back(j);
        }
        if (j < radius)
            continue;
        const size_t i = j - radius;
        // Written as a sum because i - radius would wrap round for small i, the indexes being
        // unsigned.
        while (window.front() + radius < i)
            window.pop_front();
        out[i] = values[window.front()];
    }
    return out;
}

// Look-ahead limiter. The gain any sample needs is held across a window and then averaged over
// the same width, so it is already fully down when a peak arrives and never steps; it recovers
// slowly afterwards so the limiting does not pump.
void limit(Bus& bus)
{
    float peak = 0.0f;
    for (size_t i = 0; i < TRACK_FRAMES; ++i)
        peak = std::max({peak, std::fabs(bus.left[i]), std::fabs(bus.right[i])});
    // A silent track has nothing to limit, and the next line would divide by zero.
    if (peak <= 0.0f)
        return;
    const float drive = PEAK_TARGET * LIMITER_DRIVE / peak;

    std::vector<float> needed(TRACK_FRAMES);
    for (size_t i = 0; i < TRACK_FRAMES; ++i) {
        bus.left[i] *= drive;
        bus.right[i] *= drive;
        const float level = std::max(std::fabs(bus.left[i]), std::fabs(bus.right[i]));
        // One gain from the louder side serves both, so limiting does not shift the stereo image.
        needed[i] = level > PEAK_TARGET ? PEAK_TARGET / level : 1.0f;
    }
    const size_t radius = to_frames(0.004);
    // Every window that contains frame i gives a held value no greater than needed[i]. The average
    // below is taken over just those windows, so it cannot be too high for that frame.
    std::vector<float> held = sliding_minimum(needed, radius);

    double sum = 0.0;
    size_t lo = 0, hi = 0;   // the running sum covers held[lo, hi)
    // Closes the gap to full gain with a time constant of 0.15 s.
    const double recovery = 1.0 - std::exp(-1.0 / (0.15 * SAMPLE_RATE));
    double gain = 1.0;
    for (size_t i = 0; i < TRACK_FRAMES; ++i) {
        const size_t want_hi = std::min(TRACK_FRAMES, i + radius + 1);
        const size_t want_lo = i > radius ? i - radius : 0;
        while (hi < want_hi)
            sum += held[hi++];
        while (lo < want_lo)
            sum -= held[lo++];
        // The window is shorter at both ends of the track, so the sum is divided by the frames it
        // really holds, at least radius + 1.
        const double smoothed = sum / static_cast<double>(hi - lo);
        // Follows the smoothed gain down at once but rises only at the recovery rate. The result
        // is never above the smoothed gain, so the slow recovery cannot let a peak through.
        gain = std::min(smoothed, gain + (1.0 - gain) * recovery);
        const float g = static_cast<float>(gain);
        // The clamp only guards against rounding in the running sum.
        bus.left[i] = std::clamp(bus.left[i] * g, -PEAK_TARGET, PEAK_TARGET);
        bus.right[i] = std::clamp(bus.right[i] * g, -PEAK_TARGET, PEAK_TARGET);
    }
}

// Expects an empty master, since every stem is added to what is there.
void render_music(Bus& master)
{
    {
        // These buffers live in an inner block so that they are freed before the limiter allocates
        // its own track-long arrays.
        Bus send;
        Bus scratch;
        const std::vector<DrumHit> hits = schedule_drums();
        const std::vector<float> duck = sidechain_gain(hits);

        render_pads(scratch);
        filter_pads(scratch);
        // Ducked before both mixes, so the reverb of the pads dips with them. Bass is ducked too
        // but gets no reverb, which would blur it.
        apply_gain(scratch, duck);
        scratch.mix_into(master, 1.0f);
        scratch.mix_into(send, PAD_SEND);

        scratch.clear();
        render_bass(scratch);
        apply_gain(scratch, duck);
        scratch.mix_into(master, 1.0f);

        scratch.clear();
        render_arps(scratch);
        render_leads(scratch);
        // Bells and lead share the scratch bus so that one echo serves both. It runs before the
        // mixes, so the repeats reach the reverb as well.
        ping_pong(scratch);
        scratch.mix_into(master, 1.0f);
        scratch.mix_into(send, MELODY_SEND);

        // Drums go straight to master and send, after the ducked stems are in, so the ducking
        // never touches them. This is the last addition to the send, which the next line consumes.
        render_drums(hits, master, send);
        Reverb().process(send, master);
    }
    remove_dc_and_fade(master);
    // Last on purpose: any gain or filter after it could lift the signal above PEAK_TARGET again.
    limit(master);
}

// ---------------------------------------------------------------------------------------------
// Ogg Vorbis output

// Owns every libogg/libvorbis object and the file, so each early return still releases them.
class VorbisWriter {
public:
    VorbisWriter()
    {
        vorbis_info_init(&_info);
        vorbis_comment_init(&_comment);
    }

    // Releases in the reverse order of setup. The flags tell which parts were started, as open()
    // may have stopped halfway; info and comment are always set up by the constructor.
    ~VorbisWriter()
    {
        if (_streaming)
            ogg_stream_clear(&_stream);
        if (_analysing) {
            vorbis_block_clear(&_block);
            vorbis_dsp_clear(&_dsp);
        }
        vorbis_comment_clear(&_comment);
        vorbis_info_clear(&_info);
        if (_file)
            std::fclose(_file);
    }

    // A copy would release the same encoder state and close the same file twice.
    VorbisWriter(const VorbisWriter&) = delete;
    VorbisWriter& operator=(const VorbisWriter&) = delete;

    // Tells the caller whether `path` was created or overwritten here. If opening failed earlier,
    // whatever was at that path is not this writer's to delete.
    bool created_file() const { return _created; }

    bool open(const std::string& path, std::string* error)
    {
        if (vorbis_encode_init_vbr(&_info, 2, SAMPLE_RATE, VORBIS_QUALITY) != 0)
            return fail(error, "the Vorbis encoder refused stereo 44100 Hz VBR settings");
        if (vorbis_analysis_init(&_dsp, &_info) != 0)
            return fail(error, "could not start the Vorbis analyser");
        vorbis_block_init(&_dsp, &_block);
        _analysing = true;
        if (ogg_stream_init(&_stream, OGG_SERIAL) != 0)
            return fail(error, "could not start the Ogg stream");
        _streaming = true;

        // Opened only after the encoder is ready, because "wb" empties an existing file and a
        // settings error should not cost it.
        _file = std::fopen(path.c_str(), "wb");
        if (!_file)
            return fail(error, "cannot create " + path);
        _created = true;

        ogg_packet identification, comments, codebooks;
        // The three header packets must go into the stream in this order before any audio; a
        // decoder cannot start without them.
        vorbis_analysis_headerout(&_dsp, &_comment, &identification, &comments, &codebooks);
        ogg_stream_packetin(&_stream, &identification);
        ogg_stream_packetin(&_stream, &comments);
        ogg_stream_packetin(&_stream, &codebooks);
        // Players expect the audio to start on a fresh page after the headers.
        ogg_page page;
        while (ogg_stream_flush(&_stream, &page) != 0)
            write_page(page);
        // fail() always returns false, so the expression is true only when no write failed.
        return !_write_failed || fail(error, "cannot write " + path);
    }

    // Needs a successful open() first, and can run only once, since it ends the stream and closes
    // the file.
    bool write(const Bus& bus, const std::string& path, std::string* error)
    {
        for (size_t offset = 0; offset < TRACK_FRAMES; offset += ENCODE_BLOCK) {
            const size_t frames = std::min<size_t>(ENCODE_BLOCK, TRACK_FRAMES - offset);
            float** buffer = vorbis_analysis_buffer(&_dsp, ENCODE_BLOCK);
            std::memcpy(buffer[0], bus.left.data() + offset, frames * sizeof(float));
            std::memcpy(buffer[1], bus.right.data() + offset, frames * sizeof(float));
            // The buffer was requested at full block size, but only the frames actually copied are
            // reported. The last block reports 352.
            vorbis_analysis_wrote(&_dsp, static_cast<int>(frames));
            // Draining after each block keeps the encoder from piling up the whole track in
            // memory, and lets a full disk stop the work early.
            drain();
            if (_write_failed)
                return fail(error, "cannot write " + path);
        }
        vorbis_analysis_wrote(&_dsp, 0);   // marks the end of the stream
        drain();
        ogg_page page;
        // Drain writes only pages the stream considers ready; this pushes out whatever is left.
        while (ogg_stream_flush(&_stream, &page) != 0)
            write_page(page);

        // Buffered data may reach the disk only here, so a failed close counts as a failed write.
        // The pointer is cleared either way, so the destructor does not close it again.
        const bool closed = std::fclose(_file) == 0;
        _file = nullptr;
        if (_write_failed || !closed)
            return fail(error, "cannot write " + path);
        return true;
    }

private:
    static bool fail(std::string* error, const std::string& message)
    {
        if (error)
            *error = message;
        return false;
    }

    // Failure is remembered rather than returned, because pages are written from inside nested
    // loops. Callers check the flag once those loops are done.
    void write_page(const ogg_page& page)
    {
        const size_t header = static_cast<size_t>(page.header_len);
        const size_t body = static_cast<size_t>(page.body_len);
        if (std::fwrite(page.header, 1, header, _file) != header
            || std::fwrite(page.body, 1, body, _file) != body)
            _write_failed = true;
    }

    // Takes every block the analyser has finished, encodes it and writes the pages it completes.
    void drain()
    {
        ogg_packet packet;
        ogg_page page;
        // One block of input can finish no encoded block or several, so each level is emptied in
        // turn: blocks, then packets, then pages.
        while (vorbis_analysis_blockout(&_dsp, &_block) == 1) {
            // No packet is taken here, because the bitrate manager collects the block on the next
            // line and hands the packets out.
            vorbis_analysis(&_block, nullptr);
            vorbis_bitrate_addblock(&_block);
            while (vorbis_bitrate_flushpacket(&_dsp, &packet) == 1) {
                ogg_stream_packetin(&_stream, &packet);
                while (ogg_stream_pageout(&_stream, &page) != 0)
                    write_page(page);
            }
        }
    }

    vorbis_info _info;
    vorbis_comment _comment;
    vorbis_dsp_state _dsp;
    vorbis_block _block;
    ogg_stream_state _stream;
    FILE* _file = nullptr;
    bool _analysing = false;
    bool _streaming = false;
    bool _created = false;
    bool _write_failed = false;
};

} // namespace

// Renders the whole track in memory before touching the disk, so the file exists only for the time
// the encoding takes.
bool write_show_track(const std::string& path, std::string* error)
{
    Bus master;
    render_music(master);

    bool written = false;
    bool created = false;
    {
        // The inner block ends the writer's life before the file is removed; some systems refuse
        // to delete an open file.
        VorbisWriter writer;
        written = writer.open(path, error) && writer.write(master, path, error);
        created = writer.created_file();
    }
    // A half-written file would look like a valid but truncated track to the player; the
    // writer has closed it by now, so it can go.
    if (!written && created)
        std::remove(path.c_str());
    return written;
}

// Builds the whole text first and writes it in one go. Starts are plain entries and beat lengths
// sit in a named sub-table, in the same order: { 0.00, 58.07, ..., beat = { 0.518482, 0.488750,
// ... } }.
bool write_section_marks(const std::string& path, std::string* error)
{
    std::string text = "-- Written by the asset generator with demo_final_tuned.ogg: the second at which each of the\n"
                       "-- track's sections begins, in order, and in `beat` each section's beat length in seconds\n"
                       "-- (its first beat falls on its start).\nreturn {";
    std::string beats = "beat = {";
    for (size_t s = 0; s < SECTION_COUNT; ++s) {
        char mark[32];
        std::snprintf(mark, sizeof mark, "%s%.2f", s ? ", " : " ", SECTIONS[s].start);
        text += mark;
        // Six decimals, because a reader multiplies this by the beat number and a rounding error
        // would grow over a long section; starts are used as they are.
        std::snprintf(mark, sizeof mark, "%s%.6f", s ? ", " : " ", beat_length(s));
        beats += mark;
    }
    text += ",\n  " + beats + " } }\n";
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the condition so that it runs even after a failed write.
    if ((file && std::fclose(file) != 0) || !written) {
        *error = "cannot write '" + path + "'";
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace assetgen
