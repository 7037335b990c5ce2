// AddressSanitizer keeps freed memory aside (256 MiB by default) to catch late uses of it. That
// memory is the tool's, not the client's: kept small here, resident memory shows what the client
// itself holds while a hostile node feeds it.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
