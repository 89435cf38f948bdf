// A page's memory is one growing array the browser owns; there is no allocator to tune and no
// process to start again.
#include "HugePageMalloc.h"

void reexec_with_huge_page_malloc(char** /*argv*/) {}
