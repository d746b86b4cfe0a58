// Linked only into sanitized test hosts that load and unload plug-in libraries.
//
// The leak checker follows each thread's dynamic thread-local blocks by watching the C library
// hand them out, and guesses a block's size from the allocator's header. A block of an
// unloaded plug-in that the address sanitizer's own allocator handed out defeats the guess: the
// checker then reads far outside it at exit and dies ("Tracer caught signal 11") instead of
// reporting. Without that watching, the blocks are ordinary heap memory reached from the thread's
// own descriptor, so leaks are still found. The runtime looks the function up by name, so it is
// exported despite the hidden default visibility.
extern "C" __attribute__ ((visibility ("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
