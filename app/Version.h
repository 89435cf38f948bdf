// Program-wide texts: the version and the window title.
#pragma once

extern const char* const VERSION_STR;
extern const char* const AUTHOR_NOTICE;
extern const char* const WINDOW_TITLE;
// The show script compiled into the program (generated from app/show/vellumo.lua).
extern const char* const VELLUMO_SCRIPT_STR;
