// A shared library that is not a module and does something as soon as it is loaded: the module
// lookup must never load it.
#include <cstdlib>

__attribute__((constructor)) static void announce_loading() { setenv("PRINTHOST_TEST_LIBRARY_LOADED", "1", 1); }

extern "C" __attribute__((visibility("default"))) int some_other_entry() { return 1; }
