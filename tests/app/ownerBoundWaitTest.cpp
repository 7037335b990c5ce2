#include "base/ownerBoundWait.h"
#include "support/awaitTask.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quillmer::test {
namespace {

using namespace std::chrono_literals;

enum class Outcome { none, came, ended };

QCoro::Task<> waitForTimeout(QTimer* sender, std::optional<std::chrono::milliseconds> limit, Outcome* outcome)
{
    OwnerBoundWait fired(sender, &QTimer::timeout, limit);
    *outcome = co_await fired ? Outcome::came : Outcome::ended;
}

// A wait on an object's signal ends the moment the object goes, with no event loop turning after
// it: a model destroyed at quit leaves no delivery suspended for good (its frame would leak).
TEST(OwnerBoundWait, EndsTheMomentItsSenderIsDestroyed)
{
    for (const std::optional<std::chrono::milliseconds> limit :
         {std::optional<std::chrono::milliseconds>(), std::optional<std::chrono::milliseconds>(1h)}) {
        auto sender = std::make_unique<QTimer>();
        Outcome outcome = Outcome::none;
        QCoro::Task<> waiting = waitForTimeout(sender.get(), limit, &outcome);
        EXPECT_EQ(outcome, Outcome::none);
        sender.reset();
        EXPECT_EQ(outcome, Outcome::ended);
        EXPECT_TRUE(waiting.isReady());
    }
}

// The signal ends the wait; with no signal the time limit does, and the sender's later end
// reaches nothing of the wait.
TEST(OwnerBoundWait, EndsOnTheSignalOrWhenTheTimeIsUp)
{
    {
        QTimer sender;
        sender.setSingleShot(true);
        sender.start(10ms);
        Outcome outcome = Outcome::none;
        await(waitForTimeout(&sender, std::nullopt, &outcome));
        EXPECT_EQ(outcome, Outcome::came);
    }
    {
        auto sender = std::make_unique<QTimer>();
        Outcome outcome = Outcome::none;
        await(waitForTimeout(sender.get(), 10ms, &outcome));
        EXPECT_EQ(outcome, Outcome::ended);
        sender.reset();
        EXPECT_EQ(outcome, Outcome::ended);
    }
}

} // namespace
} // namespace quillmer::test
