// A live show's transport as plain C calls, which a page reaches as Module._kor_live_*:
//
//   Module._kor_live_key(32);                        // Space: pause or resume
//   Module._kor_live_seek(12.5);                     // to 12.5 s of the show
//   const text = Module._kor_live_text();            // a text goes in through this buffer
//   Module.HEAPU8.set(bytes_of('s3:s5\0'), text);   // (a string argument would need the stack,
//   Module._kor_live_loop(text);                     //  which the paused show's frame holds)
#pragma once

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#define KOR_PAGE_CALL EMSCRIPTEN_KEEPALIVE
#else
#define KOR_PAGE_CALL
#endif

extern "C" {

// A key as the window gives it (LiveSession::KEY_*).
KOR_PAGE_CALL void kor_live_key(int key);
// To the frame at `seconds` of the show's time.
KOR_PAGE_CALL void kor_live_seek(double seconds);
// Logic-only from the start to where `scene` begins.
KOR_PAGE_CALL void kor_live_rehearse(int scene);
// A buffer of LIVE_TEXT_BYTES for a text the page passes in.
enum { LIVE_TEXT_BYTES = 128 };
KOR_PAGE_CALL char* kor_live_text();
// The section to loop, as --loop takes it ("12:20.5", "s3:s5"); "" or null plays on. 1 when
// taken; 0, with the reason on standard error, when not.
KOR_PAGE_CALL int kor_live_loop(const char* section);
// The frame the show is on (or running ahead to), and whether it is paused.
KOR_PAGE_CALL int kor_live_frame();
KOR_PAGE_CALL int kor_live_paused();

}
