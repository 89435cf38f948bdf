#include "Version.h"

const char* const VERSION_STR = "0.528";
const char* const AUTHOR_NOTICE = " (c) 2017 Mira Kestrel & Tobin Ashvale. Code, music and pictures made for this release.";
const char* const WINDOW_TITLE = "Aurelune :: Released at Vellumo Party 2017 :: By Mira Kestrel & Tobin Ashvale";

// The show itself is not part of this build yet: the host then runs scripts/vellumo.lua from
// the assets, or whatever -s names.
const char* const VELLUMO_SCRIPT_STR = "";
