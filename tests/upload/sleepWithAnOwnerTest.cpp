#include "support/awaitTask.h"
#include "upload/waitClock.h"
#include "virtualClock.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace quillmer::test {
namespace {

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
    struct Case {
        const char* name;
        WaitClock& clock;
    };
    for (const Case& c : {Case{"system", WaitClock::system()}, Case{"virtual", virtualClock}}) {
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
    struct Case {
        const char* name;
        WaitClock& clock;
    };
    for (const Case& c : {Case{"system", WaitClock::system()}, Case{"virtual", virtualClock}}) {
        auto owner = std::make_unique<QObject>();
        bool woke = false;
        await(sleepThenMark(c.clock, 0.02, owner.get(), &woke));
        EXPECT_TRUE(woke) << c.name;
        owner.reset();
    }
}

} // namespace
} // namespace quillmer::test
