/*
 * Defines the program-wide texts; the included header's extern declarations give these const
 * pointers external linkage.
 */
#include "Version.h"

const char* const VERSION_STR = AURELUNE_VERSION;
const char* const AUTHOR_NOTICE = " (c) 2017 Mira Kestrel & Tobin Ashvale. Code, music and pictures made for this release.";
const char* const WINDOW_TITLE = "Aurelune :: Released at Vellumo Party 2017 :: By Mira Kestrel & Tobin Ashvale";

