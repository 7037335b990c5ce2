#include "support/awaitTask.h"
#include "upload/waitClock.h"
#include "virtualClock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillmer::test {
namespace {

// The real clock and a virtual one: an owner ends the sleeps of both alike.
struct ClockCase {
    const char* name;
    WaitClock& clock;
};

std::vector<ClockCase> bothClocks(VirtualClock& virtualClock)
{
    return {ClockCase{"system", WaitClock::system()}, ClockCase{"virtual", virtualClock}};
}

QCoro::Task<> sleepThenMark(WaitClock& clock, double seconds, QObject* owner, bool* woke)
{
    co_await clock.sleepAsync(seconds, owner);
    *woke = true;
}

// A wait for an object ends the moment the object goes, with no event loop turning after it: a
// model destroyed at quit leaves no look-up suspended for good (its frame would leak).
TEST(SleepWithAnOwner, EndsTheMomentItsOwnerIsDestroyed)
{
    VirtualClock virtualClock;
    for (const ClockCase& c : bothClocks(virtualClock)) {
        auto owner = std::make_unique<QObject>();
        bool woke = false;
        QCoro::Task<> waiting = sleepThenMark(c.clock, 3600, owner.get(), &woke);
        EXPECT_FALSE(woke) << c.name;
        owner.reset();
        EXPECT_TRUE(woke) << c.name;
        EXPECT_TRUE(waiting.isReady()) << c.name;
    }
}

// With its owner still there the wait ends when its time is up, and the owner's later end
// reaches nothing of it.
TEST(SleepWithAnOwner, EndsWhenItsTimeIsUpWhileTheOwnerStays)
{
    VirtualClock virtualClock;
    for (const ClockCase& c : bothClocks(virtualClock)) {
        auto owner = std::make_unique<QObject>();
        bool woke = false;
        await(sleepThenMark(c.clock, 0.02, owner.get(), &woke));
        EXPECT_TRUE(woke) << c.name;
        owner.reset();
    }
}

} // namespace
} // namespace quillmer::test
