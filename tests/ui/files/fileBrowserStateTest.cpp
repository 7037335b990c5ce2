// The browser's state over real directories: listing, cache, tree, filters, errors, counts.
#include "browserFixture.h"

#include "app/appModel.h"
#include "platform/defaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

class BrowserState : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.write("b.mp4");
        f.write("a.jpg");
        f.write("notes.txt");
        f.write("season1/ep2.mp4");
        f.write("season1/ep1.mp4");
        f.write("season1/poster.jpg");
        f.write("season1/extra/clip.mov");
        f.mkdir("empty");
    }
    BrowserFixture f;
};

TEST_F(BrowserState, TreeFollowsExpansionSearchAndKindFilter)
{
    FileBrowserState& s = f.start();
    EXPECT_EQ(f.rowNames(), (QStringList{"empty", "season1", "a.jpg", "b.mp4", "notes.txt"}));

    s.toggleExpand(f.entry("season1"));
    s.toggleExpand(f.entry("season1/extra"));
    EXPECT_EQ(f.rowNames(),
              (QStringList{"empty", "season1", "  extra", "    clip.mov", "  ep1.mp4", "  ep2.mp4", "  poster.jpg",
                           "a.jpg", "b.mp4", "notes.txt"}));
    EXPECT_EQ(s.shownCount("list"), 10);
    EXPECT_EQ(s.shownCount("gallery"), 5);
    // The wall shows videos and folders only.
    EXPECT_EQ(s.shownCount("preview"), 3);

    // A search that matches children but not their directory hides both; spaces filter nothing.
    s.setSearchText(" ep ");
    EXPECT_TRUE(f.rowNames().isEmpty());
    s.setSearchText("   ");
    EXPECT_EQ(s.treeRows().size(), 10);
    // A kind filter hides directories together with their children.
    s.setKindFilter(LocalFileKindFilter::video);
    EXPECT_EQ(f.rowNames(), (QStringList{"b.mp4"}));
    // Chips count the directory shown, before search and filter.
    s.setSearchText("zzz");
    EXPECT_EQ(s.chipCount(LocalFileKindFilter::all), 5);
    EXPECT_EQ(s.chipCount(LocalFileKindFilter::folder), 2);
    EXPECT_EQ(s.chipCount(LocalFileKindFilter::other), 1);

    // Collapsing keeps the cache: a file added meanwhile shows only after a reload.
    s.setSearchText("");
    s.setKindFilter(LocalFileKindFilter::all);
    s.toggleExpand(f.entry("season1"));
    f.write("season1/ep3.mp4");
    s.toggleExpand(f.entry("season1"));
    EXPECT_FALSE(f.rowNames().contains("  ep3.mp4"));
    s.reloadRoot();
    EXPECT_TRUE(f.rowNames().contains("  ep3.mp4"));
    EXPECT_TRUE(f.rowNames().contains("    clip.mov")); // nested expansion re-listed in one pass
}

TEST_F(BrowserState, SortChangeResortsEveryCachedLevelStably)
{
    QFile::resize(f.path("season1/ep1.mp4"), 500);
    QFile::resize(f.path("b.mp4"), 300);
    FileBrowserState& s = f.start();
    s.toggleExpand(f.entry("season1"));
    s.setSortKey(LocalFileSort::sizeDesc);
    ASSERT_EQ(s.childrenByPath().count(f.path("season1")), 1u);
    QStringList cached;
    for (const LocalFileEntry& e : s.childrenByPath().at(f.path("season1")))
        cached.append(e.name);
    // ep2 and poster are 10 bytes each: their name order from before stays.
    EXPECT_EQ(cached, (QStringList{"extra", "ep1.mp4", "ep2.mp4", "poster.jpg"}));
    EXPECT_EQ(s.rootEntries()[2].name, QStringLiteral("b.mp4"));
}

TEST_F(BrowserState, ListModeFromTheDefaults)
{
    FileBrowserState& s = f.start();
    EXPECT_EQ(s.listMode(), QStringLiteral("list"));
    f.app.defaults().setString(FileBrowserState::kListModeKey, "cards");
    EXPECT_EQ(s.listMode(), QStringLiteral("list"));
    s.setListMode("preview");
    EXPECT_EQ(s.listMode(), QStringLiteral("preview"));
    EXPECT_EQ(f.app.defaults().string(FileBrowserState::kListModeKey), QStringLiteral("preview"));
}

TEST_F(BrowserState, ASubdirectoryErrorShowsOnlyWhileThatDirectoryIsShown)
{
    FileBrowserState& s = f.start();
    // The directory goes away behind the browser's back (the tests run as root, who reads every
    // directory, so a vanished one stands for an unreadable one).
    ASSERT_TRUE(QDir().rename(f.path("season1"), f.path("moved")));
    s.setFocusRelativePath("season1");
    EXPECT_EQ(s.loadError(), QStringLiteral("目录不存在：season1"));
    // Back at the root, the root's listing shows: the error was never the root's.
    s.setFocusRelativePath("");
    EXPECT_FALSE(s.loadError());
    EXPECT_EQ(s.focusEntries().size(), 5);
    // Entering again shows the error again, until a reload finds the directory.
    s.setFocusRelativePath("season1");
    EXPECT_TRUE(s.loadError());
    ASSERT_TRUE(QDir().rename(f.path("moved"), f.path("season1")));
    s.reloadRoot();
    EXPECT_FALSE(s.loadError());
    EXPECT_EQ(s.focusEntries().size(), 4);
}

TEST_F(BrowserState, ARootErrorStaysInTheFoldersLastError)
{
    FileBrowserState& s = f.start();
    EXPECT_FALSE(s.folder()->lastError);
    const QString moved = f.folder.pathDisplay + QStringLiteral("-away");
    ASSERT_TRUE(QDir().rename(f.folder.pathDisplay, moved));
    s.reloadRoot();
    ASSERT_TRUE(s.loadError());
    EXPECT_TRUE(s.rootEntries().isEmpty());
    EXPECT_EQ(s.folder()->lastError, s.loadError());
    ASSERT_TRUE(QDir().rename(moved, f.folder.pathDisplay));
    s.reloadRoot();
    EXPECT_FALSE(s.loadError());
    EXPECT_EQ(s.rootEntries().size(), 5);
    EXPECT_EQ(s.folder()->lastError, QStringLiteral("无法访问文件夹（路径不存在或书签失效，请重新添加）"));
}

TEST_F(BrowserState, ShiftClickRunsOverExpandedChildrenInRowOrder)
{
    FileBrowserState& s = f.start();
    s.toggleExpand(f.entry("season1"));
    s.click(f.path("a.jpg"), Qt::NoModifier);
    s.click(f.path("season1/ep2.mp4"), Qt::ShiftModifier);
    QStringList selected = s.selection().paths();
    selected.sort();
    QStringList expected{f.path("a.jpg"), f.path("season1/ep2.mp4"), f.path("season1/poster.jpg")};
    expected.sort();
    EXPECT_EQ(selected, expected);
    s.click(f.path("b.mp4"), Qt::ControlModifier);
    EXPECT_EQ(s.selection().size(), 4);
    s.click(f.path("b.mp4"), Qt::ControlModifier);
    EXPECT_EQ(s.selection().size(), 3);
    // Entering a directory clears the selection.
    s.setFocusRelativePath("season1");
    EXPECT_TRUE(s.selection().isEmpty());
}

// Every listing waits until the test answers it, as on a mount that stopped answering.
class HeldListings {
public:
    HeldListings()
    {
        FileBrowserState::setLister([this](const SyncFolder& folder, const QString& relativePath,
                                           std::function<void(FileBrowserState::DirectoryAnswer)> done) {
            m_held.append({folder, relativePath, std::move(done)});
        });
    }
    ~HeldListings() { FileBrowserState::setLister(nullptr); }

    QStringList asked() const
    {
        QStringList paths;
        for (const Held& h : m_held)
            paths.append(h.relativePath);
        return paths;
    }
    // Answers the oldest request for the directory with what is on disk now, or with `answer`.
    void answer(const QString& relativePath, std::optional<FileBrowserState::DirectoryAnswer> answer = {})
    {
        for (qsizetype i = 0; i < m_held.size(); ++i) {
            if (m_held[i].relativePath != relativePath)
                continue;
            Held h = m_held.takeAt(i);
            h.done(answer ? *answer : FileBrowserState::listNow(h.folder, h.relativePath));
            return;
        }
        ADD_FAILURE() << "no request for " << relativePath.toStdString();
    }

private:
    struct Held {
        SyncFolder folder;
        QString relativePath;
        std::function<void(FileBrowserState::DirectoryAnswer)> done;
    };
    QList<Held> m_held;
};

TEST_F(BrowserState, ListingsArriveLateWithoutTakingTheDirectoryShown)
{
    HeldListings held;
    FileBrowserState& s = f.start();
    // Nothing is listed yet and nothing waited for it; nor is the directory called empty.
    EXPECT_EQ(held.asked(), QStringList{""});
    EXPECT_TRUE(s.focusPending());
    EXPECT_TRUE(s.rootEntries().isEmpty());
    held.answer("");
    EXPECT_FALSE(s.focusPending());
    EXPECT_EQ(f.rowNames(), (QStringList{"empty", "season1", "a.jpg", "b.mp4", "notes.txt"}));

    // The user enters season1, then goes on to "empty" before season1 answers.
    s.setFocusRelativePath("season1");
    s.setFocusRelativePath("empty");
    EXPECT_EQ(held.asked(), (QStringList{"season1", "empty"}));
    held.answer("empty");
    EXPECT_TRUE(s.focusEntries().isEmpty());
    EXPECT_FALSE(s.focusPending());
    held.answer("season1");
    EXPECT_EQ(s.focusRelativePath(), QStringLiteral("empty"));
    EXPECT_TRUE(s.focusEntries().isEmpty()) << "the late answer of the directory left must not show";
    // Back in season1, its listing is there without asking again.
    s.setFocusRelativePath("season1");
    EXPECT_TRUE(held.asked().isEmpty());
    EXPECT_EQ(s.focusEntries().size(), 4);

    // A refresh keeps what is shown until its answer; an answer overtaken by a newer refresh is
    // dropped, whenever it comes.
    s.setFocusRelativePath("");
    f.write("c.mp4");
    s.reloadRoot();
    EXPECT_EQ(s.rootEntries().size(), 5);
    EXPECT_FALSE(s.focusPending());
    s.reloadRoot();
    LocalFileEntry ghost;
    ghost.name = QStringLiteral("ghost.mp4");
    ghost.path = f.path("ghost.mp4");
    ghost.relativePath = ghost.name;
    held.answer("", FileBrowserState::DirectoryAnswer{f.folder.pathDisplay, LocalListing{{ghost}, std::nullopt}});
    EXPECT_EQ(s.rootEntries().size(), 5);
    held.answer("");
    EXPECT_EQ(s.rootEntries().size(), 6);
    EXPECT_TRUE(held.asked().isEmpty());

    // A listing's error arrives late too, as the directory's load error.
    s.setFocusRelativePath("season1");
    held.answer("season1");
    ASSERT_EQ(s.focusEntries().size(), 4);
    ASSERT_TRUE(QDir().rename(f.path("season1"), f.path("moved")));
    s.reloadRoot();
    held.answer("");
    EXPECT_EQ(held.asked(), QStringList{"season1"});
    EXPECT_EQ(s.focusEntries().size(), 4) << "the old listing stays until the new one arrives";
    held.answer("season1");
    EXPECT_EQ(s.loadError(), QStringLiteral("目录不存在：season1"));
    EXPECT_TRUE(s.focusEntries().isEmpty());
}

TEST_F(BrowserState, ADirectoryIsReadOffTheGuiThread)
{
    FileBrowserState::setLister(nullptr);
    FileBrowserState& s = f.start();
    LocalFileEntry season1;
    season1.name = QStringLiteral("season1");
    season1.path = f.path("season1");
    season1.relativePath = season1.name;
    season1.isDirectory = true;
    s.toggleExpand(season1);
    EXPECT_TRUE(s.rootEntries().isEmpty()) << "listed on the calling thread";
    EXPECT_TRUE(s.listing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.listing(); }, 20000));
    EXPECT_EQ(f.rowNames(),
              (QStringList{"empty", "season1", "  extra", "  ep1.mp4", "  ep2.mp4", "  poster.jpg", "a.jpg", "b.mp4",
                           "notes.txt"}));
}

TEST(BrowserStateWithoutFolder, ShowsNothing)
{
    BrowserFixture f;
    AppModel& model = f.app.makeModel();
    FileBrowserState s(model, std::nullopt);
    s.reloadRoot();
    EXPECT_FALSE(s.folder());
    EXPECT_TRUE(s.rootEntries().isEmpty());
    EXPECT_FALSE(s.loadError());
}

} // namespace
} // namespace quillmer::test
