// AddressSanitizer keeps freed memory aside (256 MiB by default) to catch late uses of it, and
// the thread whose free overflows that store recycles a batch of it on the spot. Both the memory
// and that work are the tool's, not the client's: here the quarantine is off, so resident memory
// and the event loop's blocks show what the client itself holds and does while a hostile node
// feeds it. (Overflows and leaks are still caught.)
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0";
}
