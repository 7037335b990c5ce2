// Selection rules of the browser: Ctrl toggles, Shift extends from the anchor, renames follow.
#include "ui/files/fileSelection.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using Click = FileSelection::Click;

// Replays clicks on a FileSelection and compares the selected paths, then renames and removes some
// of them. Each click is handed the rows on show, from top to bottom, because a range is cut from
// that list; here /m/b is expanded, so its children sit between it and /m/c. Besides the paths the
// selection keeps an anchor, on which later Shift clicks depend.
const QStringList kRows{"/m/a", "/m/b", "/m/b/1", "/m/b/2", "/m/c", "/m/d"};

QStringList sortedPaths(const FileSelection& s)
{
    // Sorted so that the tests don't depend on the order paths() returns.
    QStringList p = s.paths();
    p.sort();
    return p;
}

TEST(FileSelection, ClickRules)
{
    struct Step {
        QString path;
        Click kind;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
        QStringList expected;
    };
    // A range replaces the selection: in the case with the Ctrl click on /m/d, /m/a is dropped
    // although it was selected before.
    const QList<Case> cases{
        {"plain replaces", {{"/m/a", Click::plain}, {"/m/c", Click::plain}}, {"/m/c"}},
        {"ctrl adds", {{"/m/a", Click::plain}, {"/m/c", Click::toggle}}, {"/m/a", "/m/c"}},
        {"ctrl on a selected row removes only it",
         {{"/m/a", Click::plain}, {"/m/c", Click::toggle}, {"/m/a", Click::toggle}},
         {"/m/c"}},
        {"shift with nothing selected selects the row alone", {{"/m/c", Click::extend}}, {"/m/c"}},
        {"shift covers expanded children between anchor and row",
         {{"/m/a", Click::plain}, {"/m/c", Click::extend}},
         {"/m/a", "/m/b", "/m/b/1", "/m/b/2", "/m/c"}},
        {"shift upwards", {{"/m/d", Click::plain}, {"/m/b/2", Click::extend}}, {"/m/b/2", "/m/c", "/m/d"}},
        // The anchor is the last plain or Ctrl click, not whatever the set holds first.
        {"shift extends from the last ctrl click",
         {{"/m/a", Click::plain}, {"/m/d", Click::toggle}, {"/m/b/2", Click::extend}},
         {"/m/b/2", "/m/c", "/m/d"}},
        {"a second shift replaces the range from the same anchor",
         {{"/m/c", Click::plain}, {"/m/a", Click::extend}, {"/m/d", Click::extend}},
         {"/m/c", "/m/d"}},
        {"a row not shown selects the clicked row alone",
         {{"/m/a", Click::plain}, {"/m/zz", Click::extend}},
         {"/m/zz"}},
    };
    for (const Case& c : cases) {
        // A new selection for each case, since the anchor would carry over.
        FileSelection s;
        for (const Step& step : c.steps)
            s.click(step.path, step.kind, kRows);
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(sortedPaths(s), expected) << c.name;
    }
}

TEST(FileSelection, FollowsRenamesAndDropsWhatIsGone)
{
    FileSelection s;
    s.click("/m/b", Click::plain, kRows);
    s.click("/m/b/1", Click::toggle, kRows);
    // Not among kRows, yet a toggle adds it and makes it the anchor.
    s.click("/m/bb", Click::toggle, kRows);
    s.rename("/m/b", "/m/x");
    // "/m/bb" only shares a prefix with the renamed directory.
    EXPECT_EQ(sortedPaths(s), (QStringList{"/m/bb", "/m/x", "/m/x/1"}));
    EXPECT_EQ(s.anchor(), QStringLiteral("/m/bb"));

    // The callback tells whether a path still exists; the result tells whether anything was
    // dropped.
    EXPECT_TRUE(s.dropMissing([](const QString& p) { return p != "/m/bb"; }));
    EXPECT_EQ(sortedPaths(s), (QStringList{"/m/x", "/m/x/1"}));
    EXPECT_FALSE(s.anchor());
    EXPECT_FALSE(s.dropMissing([](const QString&) { return true; }));
    // Without an anchor, Shift extends from the first selected row shown.
    s.click("/m/d", Click::extend, {"/m/a", "/m/x", "/m/x/1", "/m/d"});
    // /m/x is the first selected row shown, so the range runs from there to /m/d and leaves out
    // /m/a above it.
    EXPECT_EQ(sortedPaths(s), (QStringList{"/m/d", "/m/x", "/m/x/1"}));
}

} // namespace
} // namespace quillmer
