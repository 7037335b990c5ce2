/*
 * Checks how BackgroundWriter treats jobs posted while another is running: the newest waiting job
 * replaces an older one, wait() gives the last job's result, and destruction still runs what is
 * waiting.
 */
#include "platform/backgroundWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

using namespace quillmer;
using namespace std::chrono_literals;

TEST(BackgroundWriter, JobsRunInOrderAndAWaitingJobIsReplacedByANewerOne)
{
    BackgroundWriter writer;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstStarted = false;
    std::mutex lock;
    std::vector<int> ran;
    // Makes a job that records its number. Job 1 blocks until released, and job 3 alone returns
    // false, so its result can be told apart.
    const auto job = [&](int n) {
        return [&, n] {
            if (n == 1) {
                firstStarted = true;
                released.wait();
            }
            const std::lock_guard guard(lock);
            ran.push_back(n);
            return n != 3;
        };
    };
    writer.post(job(1));
    // Without this wait job 1 might not have started, and job 2 could replace it.
    while (!firstStarted)
        std::this_thread::sleep_for(1ms);
    // Job 1 is under way: 2 and 3 wait in turn, each replacing the one before.
    writer.post(job(2));
    writer.post(job(3));
    release.set_value();
    EXPECT_FALSE(writer.wait()); // job 3's result
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(writer.jobsRun(), 2u);

    writer.post(job(4));
    EXPECT_TRUE(writer.wait());
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
}

TEST(BackgroundWriter, DestroyingItRunsTheJobStillWaiting)
{
    std::atomic<bool> newestRan = false;
    {
        BackgroundWriter writer;
        EXPECT_TRUE(writer.wait()); // nothing posted: no thread, nothing to wait for
        writer.post([] {
            // Keeps the first job busy so that the second is likely to be waiting when the writer
            // is destroyed.
            std::this_thread::sleep_for(20ms);
            return true;
        });
        writer.post([&] {
            newestRan = true;
            return true;
        });
    }
    EXPECT_TRUE(newestRan);
}
