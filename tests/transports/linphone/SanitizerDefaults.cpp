// The transport tests run liblinphone, which has no frame pointers: allocations are unwound
// the slow way, so that a leak's stack reaches the library function that made it and the
// leak suppressions can name exactly that function (a stack cut at the allocator would hide
// leaks of our own behind the library's). The slow unwinder costs about as much per frame
// as the test itself: eight frames reach every suppressed function (each a few calls above
// the allocator) at a third of the time of the default thirty. The environment's
// ASAN_OPTIONS still win.

extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0:malloc_context_size=8";
}
