#pragma once

#include <QThreadPool>

#include <chrono>
#include <memory>

namespace quillmer {

// How worker pools end when the application quits. Once quitting has begun (beginQuit), work
// that has not started is of no use to anyone, and a job blocked in a file system that stops
// answering cannot be stopped: end() drops a pool's queued jobs, gives the running ones until
// the quit deadline, and when some still run then leaves the pool alive instead of destroying it
// (its destructor would wait for good). Such jobs own or share what they touch (runOnPool's
// rule), so they may outlive their pool's owner; the process then ends without waiting for them
// (leftRunning()). Before quitting, end() waits for every job, as a pool's destructor does.
//
// Owners ask their running jobs to stop (a cancel token, a flag) before they call end().
namespace PoolShutdown {

// The application begins to quit: pools ended from now on wait at most `patience` from now.
void beginQuit(std::chrono::milliseconds patience);
bool quitting();
// The time left before the quit deadline (zero once past; a day while not quitting).
std::chrono::milliseconds timeLeft();

// Ends a pool as described above; false when it was left with jobs running (whatever else they
// use must then be left alive too). Null does nothing.
bool end(std::unique_ptr<QThreadPool> pool);
// The same for a pool the caller cannot give away (Qt's global pool): its queued jobs are
// dropped and its running ones waited for until the deadline (its idle threads are left to it:
// ending them would wait for each to be given a processor). False when some still run.
bool drain(QThreadPool& pool);
// Whether a pool, or a thread noted by noteLeftRunning, was left with work running.
bool leftRunning();
// A thread of another kind than a pool's was left running at the quit deadline.
void noteLeftRunning();

// For a test that quits more than once in one process: back to not quitting.
void forgetQuit();

} // namespace PoolShutdown
} // namespace quillmer
