#pragma once

namespace quillmer::test {

// Frees OpenSSL's per-thread state on every thread of Qt's global pool, once the pool is idle.
// Test executables call it before they exit, so the leak checker does not race the threads' own
// clean-up.
void releaseCryptoStateOfPoolThreads();

} // namespace quillmer::test
