// The browser calls the page's engine makes, defined in JavaScript (web/library_kor.js) and
// linked into the module. Times are the page's clock (performance.now(), ms) unless named
// otherwise; audio times are the audio context's (seconds).
#pragma once

extern "C" {

// Returns to the browser and resumes at its first animation frame at or after `deadline_ms`
// (at the next one when the deadline has passed). The stack is saved and restored around it.
void kor_browser_wait_frame(double deadline_ms);

// The page's audio context: opened (or taken from the page, which opens it on the viewer's
// click); its rate, or 0 when the browser has no Web Audio.
int kor_audio_open();
// The context is running (a suspended one does not move its clock).
int kor_audio_running();
// The track to play, `frames` stereo frames at `rate`, given in pieces of planar samples.
void kor_audio_track_begin(int frames, int rate);
void kor_audio_track_piece(int first_frame, const float* left, const float* right, int frames);
// Plays the track from `frame` and returns the context time its first sample is due.
double kor_audio_play_from(double frame);
void kor_audio_stop();
void kor_audio_set_volume(float volume);
// The context time being heard now: the output timestamp, carried on by the page's clock.
double kor_audio_heard_time();
// Copies `frames` samples of channel `channel` ending before track frame `end` (zeros before 0).
void kor_audio_copy_recent(double end, int channel, float* out, int frames);

// The canvas's drawing size, as the page sets it.
void kor_browser_canvas_size(int* width, int* height);

}

// What the engine calls instead of kor_browser_wait_frame: the same wait, and the frame a swap
// marked counts as shown once it returns (web/KORPresent.cpp).
void kor_browser_yield_until(double deadline_ms);
