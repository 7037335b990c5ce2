#pragma once

#include "platform/defaults.h"

#include <chrono>

namespace quillmer {

// How the client ends. When the event loop is asked to quit, every window is hidden at once and
// the worker pools get a deadline (PoolShutdown): pools ended after that drop their queued jobs
// and wait for running ones only until then. Once the shell is gone, the video players' threads
// are given until the same deadline to stop their pipelines, and the settings writer to write
// what it was asked to. What is still running then is a thread blocked in a file system (or a
// sound server) that stops answering: the process ends without waiting for that thread and
// without exit handlers.
namespace QuitSequence {

// From the quit on, what the pools may take together.
constexpr std::chrono::milliseconds patience{1200};

// Call once, before the shell is made.
void install();
// Call after the shell is destroyed and before the application object: drops the shared
// thumbnail loader and the queued jobs of Qt's global pool, closes the node event streams still
// open, waits for the video players' and the streams' threads and for the writes of `defaults`
// (whose writer it ends), and, when a job or one of those threads is still running, ends the
// process with `exitCode`. Returns when nothing is left running.
void finish(int exitCode, Defaults& defaults);

} // namespace QuitSequence
} // namespace quillmer
