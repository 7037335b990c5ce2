// The status line on a fake clock: each message shows 2.5 s, a timer clears only its own text.
#include "ui/files/statusFlash.h"

#include <gtest/gtest.h>

#include <map>

namespace quillmer {
namespace {

using namespace std::chrono_literals;

// Keeps time by hand: callbacks handed to the schedule wait in a queue ordered by due time, and
// run on the caller's stack only inside advance(), so the tests never sleep.
class FakeClock {
public:
    StatusFlash::Schedule schedule()
    {
        // Captures this, so the clock must outlive every use of the returned function.
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            m_due.emplace(m_now + delay, std::move(fire));
        };
    }
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        // A timer due exactly at the end fires too, as does one that a callback adds within the
        // span.
        while (!m_due.empty() && m_due.begin()->first <= until) {
            // Taken out before it runs, so a callback can schedule again without disturbing the
            // entry being run; m_now is its due time by then, so new delays count from there.
            auto node = m_due.extract(m_due.begin());
            m_now = node.key();
            node.mapped()();
        }
        m_now = until;
    }

private:
    std::chrono::milliseconds m_now{0};
    // A multimap, since two timers may share a due time; those fire in the order they were added.
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_due;
};

TEST(StatusFlash, EachMessageKeepsItsFullTime)
{
    FakeClock clock;
    StatusFlash flash;
    flash.setSchedule(clock.schedule());
    int changes = 0;
    QObject::connect(&flash, &StatusFlash::changed, [&] { ++changes; });

    flash.flash("已重命名");
    clock.advance(1000ms);
    flash.flash("已创建文件夹");
    clock.advance(1500ms); // the first timer fires and leaves the newer text
    EXPECT_EQ(flash.message(), QStringLiteral("已创建文件夹"));
    clock.advance(999ms);
    EXPECT_EQ(flash.message(), QStringLiteral("已创建文件夹"));
    // Now 3500 ms: 1000 plus the second message's own 2500.
    clock.advance(1ms);
    EXPECT_FALSE(flash.message());
    // Two messages and one clearing; the first timer, at 2500 ms, adds no change.
    EXPECT_EQ(changes, 3);
}

TEST(StatusFlash, TheSameTextTwiceGoesWithTheFirstTimer)
{
    FakeClock clock;
    StatusFlash flash;
    flash.setSchedule(clock.schedule());
    flash.flash("任务已存在");
    clock.advance(1000ms);
    flash.flash("任务已存在");
    clock.advance(1499ms);
    EXPECT_EQ(flash.message(), QStringLiteral("任务已存在"));
    // At 2500 ms the first timer finds its own text showing, though the repeat was flashed at 1000
    // ms.
    clock.advance(1ms);
    EXPECT_FALSE(flash.message());
    // Passes 3500 ms, where the second timer finds nothing left to clear.
    clock.advance(5000ms);
    EXPECT_FALSE(flash.message());
}

} // namespace
} // namespace quillmer
