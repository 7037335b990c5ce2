#pragma once

class QThreadPool;

namespace quillmer {

class Clock;
class NodeDirectory;
class SftpDelivery;
class TransportChooser;
class UploadRateLimiter;
class WaitClock;

// What the engine lends each task upload. Every pointer is valid while the engine is, which a
// step checks with TaskHandle::here() after each await.
struct UploadServices {
    QThreadPool* pool = nullptr;
    UploadRateLimiter* rateLimiter = nullptr;
    WaitClock* waitClock = nullptr;
    Clock* clock = nullptr;
    NodeDirectory* nodes = nullptr;
    TransportChooser* transports = nullptr;
    SftpDelivery* sftp = nullptr;
};

} // namespace quillmer
