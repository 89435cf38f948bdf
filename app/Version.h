// Program-wide texts: the version and the window title.
#pragma once

extern const char* const VERSION_STR;
extern const char* const AUTHOR_NOTICE;
extern const char* const WINDOW_TITLE;
