#include "support/privacySwitch.h"
#include "workspaceFixture.h"

#include "fakeFileManager.h"

#include "support/sampleImages.h"
#include "ui/kit/fileManagerReveal.h"
#include "ui/kit/mediaPreview.h"
#include "ui/kit/typeScale.h"
#include "ui/tasks/taskCardDelegate.h"
#include "ui/tasks/taskItemView.h"
#include "ui/tasks/taskListModel.h"
#include "ui/tasks/taskRowDelegate.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using test::makeTask;
using test::WorkspaceFixture;

QString footer(TaskWorkspaceView& v)
{
    return v.findChild<QLabel*>(QStringLiteral("footerText"))->text();
}
QString emptyText(TaskWorkspaceView& v)
{
    return v.findChild<QLabel*>(QStringLiteral("emptyText"))->text();
}
bool showAllVisible(TaskWorkspaceView& v)
{
    return v.findChild<QPushButton*>(QStringLiteral("showAllButton"))->isVisibleTo(&v);
}
QString tabText(TaskWorkspaceView& v, int i)
{
    return v.findChild<QTabBar*>(QStringLiteral("statusTabs"))->tabText(i);
}

TEST(TaskWorkspaceTest, EmptyFolderShowsNoTasksWithoutAButton)
{
    WorkspaceFixture f;
    TaskWorkspaceView& v = f.start({}, f.folder.id);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(tabText(v, i).endsWith(QStringLiteral("  0"))) << i;
    EXPECT_EQ(emptyText(v), QStringLiteral("暂无任务"));
    EXPECT_FALSE(showAllVisible(v));
    EXPECT_EQ(footer(v), QStringLiteral("显示 0 · 本夹 0"));
}

TEST(TaskWorkspaceTest, TabsCountTheFolderWhateverTheSearch)
{
    WorkspaceFixture f;
    const QUuid other = QUuid::createUuid();
    SyncTask a = makeTask(QStringLiteral("alpha.mp4"), SyncTaskStatus::uploading);
    SyncTask b = makeTask(QStringLiteral("beta.mp4"), SyncTaskStatus::failed);
    SyncTask c = makeTask(QStringLiteral("gamma.mp4"), SyncTaskStatus::success, 100, 100, 0, other);
    TaskWorkspaceView& v = f.start({a, b, c}, f.folder.id);
    EXPECT_EQ(tabText(v, 0), QStringLiteral("全部  2"));
    EXPECT_EQ(tabText(v, 1), QStringLiteral("进行中  1"));
    EXPECT_EQ(tabText(v, 4), QStringLiteral("失败  1"));
    EXPECT_EQ(footer(v), QStringLiteral("显示 2 · 本夹 2"));

    v.setSearchText(QStringLiteral("ALPHA"));
    EXPECT_EQ(tabText(v, 0), QStringLiteral("全部  2"));
    EXPECT_EQ(footer(v), QStringLiteral("显示 1 · 本夹 2"));

    // Nothing passes the search on the "全部" tab: no button.
    v.setSearchText(QStringLiteral("nothing like it"));
    EXPECT_EQ(emptyText(v), QStringLiteral("此状态下没有任务"));
    EXPECT_FALSE(showAllVisible(v));
    // Nothing on another tab: "查看全部" brings back the "全部" tab and keeps the search.
    v.setSearchText(QString());
    v.setStatusFilter(TaskStatusFilter::waiting);
    EXPECT_EQ(emptyText(v), QStringLiteral("此状态下没有任务"));
    EXPECT_TRUE(showAllVisible(v));
    v.findChild<QPushButton*>(QStringLiteral("showAllButton"))->click();
    EXPECT_EQ(v.listModel().statusFilter(), TaskStatusFilter::all);

    // Every folder.
    v.setFolderId(std::nullopt);
    EXPECT_EQ(tabText(v, 0), QStringLiteral("全部  3"));
    EXPECT_EQ(footer(v), QStringLiteral("显示 3 · 本夹 3"));
}

// The footer's texts are the type scale's caption of the desktop's font, whatever its size.
TEST(TaskWorkspaceTest, FooterTextsAreInTheTypeScalesCaption)
{
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSizeF(15);
    QApplication::setFont(large);
    {
        WorkspaceFixture f;
        TaskWorkspaceView& v = f.start({}, f.folder.id);
        for (const char* name : {"footerText", "footerNote"})
            EXPECT_EQ(v.findChild<QLabel*>(QString::fromLatin1(name))->font().pointSizeF(),
                      TypeScale::caption(large).pointSizeF())
                << name;
    }
    QApplication::setFont(desktop);
}

TEST(TaskWorkspaceTest, TabsCountOverlapsButNeverAFinishedVideoAsPaused)
{
    WorkspaceFixture f;
    QList<SyncTask> tasks;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"})
        tasks.append(makeTask(QString::fromLatin1(name), SyncTaskStatus::success, 100, 100, 0, f.folder.id));
    // Paused while its last chunk was in flight; the node completed it all the same.
    tasks[2].paused = true;
    // Still uploading under a pause request: running and paused.
    tasks[3].status = SyncTaskStatus::uploading;
    tasks[3].paused = true;
    // A delivered video whose cover failed: failed, done and a cover issue.
    tasks[4].coverLocalPath = f.app.dir.filePath(QStringLiteral("e.jpg"));
    tasks[4].coverStatus = CoverAssetStatus::failed;
    TaskWorkspaceView& v = f.start(tasks, f.folder.id);
    EXPECT_EQ(tabText(v, 0), QStringLiteral("全部  5"));
    EXPECT_EQ(tabText(v, 1), QStringLiteral("进行中  1"));
    EXPECT_EQ(tabText(v, 3), QStringLiteral("暂停  1"));
    EXPECT_EQ(tabText(v, 4), QStringLiteral("失败  1"));
    EXPECT_EQ(tabText(v, 5), QStringLiteral("完成  4"));
    EXPECT_EQ(tabText(v, 6), QStringLiteral("封面异常  1"));
}

TEST(TaskWorkspaceTest, StoredListModeOtherThanGalleryShowsTheList)
{
    WorkspaceFixture f;
    f.app.defaults().setString(QStringLiteral("taskListMode"), QStringLiteral("Gallery"));
    TaskWorkspaceView& v = f.start({makeTask(QStringLiteral("a.mp4"))});
    auto* content = v.findChild<QStackedWidget*>();
    EXPECT_EQ(content->currentWidget(), &v.listView());
    v.findChild<QToolButton*>(QStringLiteral("galleryModeButton"))->click();
    EXPECT_EQ(content->currentWidget(), &v.galleryView());
    EXPECT_EQ(f.app.defaults().string(QStringLiteral("taskListMode")), QStringLiteral("gallery"));
}

TEST(TaskWorkspaceTest, OpeningTheSidePanelAgainKeepsWhatTheUserUnticked)
{
    WorkspaceFixture f;
    SyncTask t = f.taskWithFile(QStringLiteral("ep1.mp4"));
    t.coverLocalPath = f.app.writeFile(QStringLiteral("节目/ep1.jpg"), 10);
    t.coverFileName = QStringLiteral("ep1.jpg");
    SyncTask other = f.taskWithFile(QStringLiteral("ep2.mp4"));
    TaskWorkspaceView& v = f.start({t, other});
    AppModel& model = f.app.model();

    model.setAssetSelection(t.id, std::nullopt, false);
    v.runAction(TaskRowText::Action::openSidePanel, t.id);
    EXPECT_EQ(v.inspectorTask(), t.id);
    EXPECT_TRUE(model.task(t.id)->includeCover);

    // The user unticks the cover in the panel, then clicks the same row's button again.
    model.setAssetSelection(t.id, std::nullopt, false);
    const QDateTime stamped = model.task(t.id)->updatedAt;
    v.runAction(TaskRowText::Action::openSidePanel, t.id);
    EXPECT_FALSE(model.task(t.id)->includeCover);
    EXPECT_EQ(model.task(t.id)->updatedAt, stamped);

    // Another task, then back: each opening for another task selects all again.
    v.runAction(TaskRowText::Action::openSidePanel, other.id);
    v.runAction(TaskRowText::Action::openSidePanel, t.id);
    EXPECT_TRUE(model.task(t.id)->includeCover);

    // Cancelled: the panel closes, its id and the footer button stay until pressed.
    v.runAction(TaskRowText::Action::cancel, t.id);
    EXPECT_EQ(model.task(t.id), nullptr);
    EXPECT_EQ(v.inspectorTask(), std::nullopt);
    auto* close = v.findChild<QPushButton*>(QStringLiteral("closeSidePanelButton"));
    EXPECT_TRUE(close->isVisibleTo(&v));
    close->click();
    EXPECT_FALSE(close->isVisibleTo(&v));
}

// What a widget repaints, summed over its paint events, and how often it repainted all of itself.
class PaintRecorder : public QObject {
public:
    QRegion region;
    int paints = 0;
    int wholeViewport = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRegion painted = static_cast<QPaintEvent*>(event)->region();
            region += painted;
            ++paints;
            if ((QRegion(static_cast<QWidget*>(watched)->rect()) - painted).isEmpty())
                ++wholeViewport;
        }
        return false;
    }
};

TEST(TaskWorkspaceTest, OneTasksProgressRepaintsOneRowOfFiveHundred)
{
    WorkspaceFixture f;
    QList<SyncTask> tasks;
    for (int i = 0; i < 500; ++i) {
        tasks.append(makeTask(QStringLiteral("video-%1.mp4").arg(i), SyncTaskStatus::waiting, 1000, 0, i));
    }
    tasks.last().status = SyncTaskStatus::uploading;
    const QUuid running = tasks.last().id;
    TaskWorkspaceView& v = f.start(tasks);
    TaskListModel& m = v.listModel();
    ASSERT_EQ(m.rowOf(running), 0); // newest first
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    const int rebuilds = m.rebuilds();
    for (int chunk = 1; chunk <= 10; ++chunk) {
        f.app.model().updateTask(running, [chunk](SyncTask& t) { t.receivedBytes = chunk * 100; });
    }
    EXPECT_EQ(m.rebuilds(), rebuilds);
    ASSERT_EQ(changed.size(), 10);
    for (const QList<QVariant>& args : changed) {
        EXPECT_EQ(args[0].toModelIndex().row(), 0);
        EXPECT_EQ(args[1].toModelIndex().row(), 0);
    }
    // On screen only the changed row repaints: no relayout of the list, no repaint of the whole
    // viewport (a list view lays itself out again on every change unless told otherwise).
    TaskItemView& list = v.listView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::qWait(50);
    // Five chunks of the running task, each painted at once, recording what the viewport repaints.
    const auto paintFiveChunks = [&](QAbstractItemView& view, int firstChunk, PaintRecorder& recorder) {
        view.viewport()->installEventFilter(&recorder);
        for (int chunk = firstChunk; chunk < firstChunk + 5; ++chunk) {
            f.app.model().updateTask(running, [chunk](SyncTask& t) { t.receivedBytes = chunk * 40; });
            QCoreApplication::sendPostedEvents(view.viewport(), QEvent::UpdateRequest);
            QCoreApplication::processEvents();
        }
        view.viewport()->removeEventFilter(&recorder);
    };
    PaintRecorder painted;
    paintFiveChunks(list, 11, painted);
    EXPECT_GE(painted.paints, 1);
    // Thumbnails that finish meanwhile repaint their own rows; none repaints the whole viewport.
    EXPECT_EQ(painted.wholeViewport, 0) << "of " << painted.paints << " repaints";
    EXPECT_TRUE(painted.region.intersects(list.visualRect(m.index(0))));
    // In the gallery likewise only the changed card repaints.
    v.setListMode(QStringLiteral("gallery"));
    TaskItemView& gallery = v.galleryView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    QTest::qWait(50);
    // The switch's own layout and first paint of the whole gallery happen now, whatever the load.
    gallery.doItemsLayout();
    gallery.viewport()->repaint();
    PaintRecorder cards;
    paintFiveChunks(gallery, 16, cards);
    EXPECT_GE(cards.paints, 1);
    EXPECT_EQ(cards.wholeViewport, 0) << "of " << cards.paints << " repaints";
    EXPECT_TRUE(cards.region.intersects(gallery.visualRect(m.index(0))));
    // A change that moves the task in the order rebuilds it.
    v.setSortKey(TaskSortKey::progressDesc);
    const QUuid other = m.idAt(1);
    f.app.model().updateTask(other, [](SyncTask& t) { t.receivedBytes = 2000; });
    EXPECT_EQ(m.rowOf(other), 0);
}

// Paints row 0 and row 1 of the view's model with its delegate.
std::pair<QImage, QImage> paintTwo(TaskItemView& view, QSize size)
{
    std::pair<QImage, QImage> out;
    for (int row = 0; row < 2; ++row) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(QPoint(), size);
        option.widget = &view;
        option.state &= ~QStyle::State_HasFocus;
        view.itemDelegate()->paint(&p, option, view.model()->index(row, 0));
        p.end();
        (row == 0 ? out.first : out.second) = image;
    }
    return out;
}

TEST(TaskWorkspaceTest, PrivacyModeMasksEveryFileNameInRowsAndCards)
{
    WorkspaceFixture f;
    SyncTask a = makeTask(QStringLiteral("秘密的第一集.mp4"), SyncTaskStatus::success, 100, 100, 10);
    a.coverLocalPath = QStringLiteral("/media/secret-cover-one.jpg");
    a.coverFileName = QStringLiteral("secret-cover-one.jpg");
    SyncTask b = a;
    b.id = QUuid::createUuid();
    b.fileName = QStringLiteral("another name.mp4");
    b.coverFileName = QStringLiteral("x.jpg");
    b.updatedAt = a.updatedAt.addSecs(-1);
    TaskWorkspaceView& v = f.start({a, b});
    for (TaskItemView* view : {&v.listView(), &v.galleryView()}) {
        const QSize size = view == &v.listView() ? QSize(700, TaskRowLayout::rowHeight(view->font()))
                                                 : QSize(200, TaskCardLayout::cardHeight(188, view->font()));
        test::switchPrivacy(f.app.model(), false);
        auto plain = paintTwo(*view, size);
        EXPECT_NE(plain.first, plain.second);
        // Masked, the two tasks differ only in their names: nothing of them shows.
        test::switchPrivacy(f.app.model(), true);
        auto masked = paintTwo(*view, size);
        EXPECT_EQ(masked.first, masked.second) << view->objectName().toStdString();
    }
}

TEST(TaskWorkspaceTest, ACardShowsANewThumbnailAndTheSidePanelStateOnceItsPartsAreKept)
{
    WorkspaceFixture f;
    const QString red = f.app.dir.filePath(QStringLiteral("red.png"));
    const QString blue = f.app.dir.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(test::gradientImage(Qt::red, Qt::red, QSize(64, 64)).save(red));
    ASSERT_TRUE(test::gradientImage(Qt::blue, Qt::blue, QSize(64, 64)).save(blue));
    SyncTask t = makeTask(QStringLiteral("ep1.mp4"), SyncTaskStatus::success, 100, 100, 1);
    t.coverLocalPath = red;
    TaskWorkspaceView& v = f.start({t});
    v.setListMode(QStringLiteral("gallery"));
    TaskItemView& gallery = v.galleryView();
    const QSize size(200, TaskCardLayout::cardHeight(188, gallery.font()));
    const TaskCardLayout card = TaskCardLayout::of(QRect(QPoint(), size), gallery.font());
    // Inside the picture, clear of its rounded corner and of the play badge in its middle.
    const QPoint inPicture = card.thumbnail.topLeft() + QPoint(14, 14);
    const auto shows = [&](auto isColour) {
        return QTest::qWaitFor([&] { return isColour(QColor(paintTwo(gallery, size).first.pixel(inPicture))); }, 5000);
    };
    EXPECT_TRUE(shows([](const QColor& c) { return c.red() > 200 && c.blue() < 60; }));
    // Another cover: the card shows the new picture, not the one it kept for the old.
    f.app.model().updateTask(t.id, [&](SyncTask& task) { task.coverLocalPath = blue; });
    EXPECT_TRUE(shows([](const QColor& c) { return c.blue() > 200 && c.red() < 60; }));

    // The side panel's task shows in its card's frame, and closing the panel restores the card.
    const QImage plain = paintTwo(gallery, size).first;
    v.runAction(TaskRowText::Action::openSidePanel, t.id);
    EXPECT_NE(paintTwo(gallery, size).first, plain);
    v.closeInspector();
    EXPECT_EQ(paintTwo(gallery, size).first, plain);
}

TEST(TaskWorkspaceTest, HoverButtonsAndMenuRunTheModelsOperations)
{
    WorkspaceFixture f;
    SyncTask t = f.taskWithFile(QStringLiteral("ep1.mp4"), SyncTaskStatus::uploading);
    TaskWorkspaceView& v = f.start({t});
    TaskItemView& list = v.listView();
    const QRect row = list.visualRect(list.model()->index(0, 0));
    QTest::mouseMove(list.viewport(), row.center());
    ASSERT_EQ(v.viewState().hoveredTaskId, t.id);
    const TaskRowLayout layout = TaskRowLayout::of(row, list.font(), *f.app.model().task(t.id), true);
    ASSERT_EQ(layout.hoverButtons.size(), 5);
    ASSERT_EQ(layout.hoverButtons[1].first, TaskRowText::Action::pause);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, layout.hoverButtons[1].second.center());
    EXPECT_TRUE(f.app.model().task(t.id)->paused);

    std::unique_ptr<QMenu> menu(list.buildContextMenu(t.id, nullptr));
    QStringList items;
    for (QAction* a : menu->actions())
        items.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items,
              (QStringList{"预览", "任务详情", "文件侧栏", "-", "继续上传", "取消任务", "强制重传", "-",
                           "在文件管理器中显示"}));
    QSignalSpy detail(&v, &TaskWorkspaceView::detailRequested);
    menu->actions()[1]->trigger();
    ASSERT_EQ(detail.size(), 1);
    EXPECT_EQ(detail[0][0].toUuid(), t.id);
    menu->actions()[4]->trigger();
    EXPECT_FALSE(f.app.model().task(t.id)->paused);

    // Leaving a row clears the hover only while it still names that row.
    QTest::mouseMove(list.viewport(), QPoint(row.center().x(), row.bottom() + 40));
    EXPECT_EQ(v.viewState().hoveredTaskId, std::nullopt);
}

TEST(TaskWorkspaceTest, ScreenReadersFindThePaintedButtonsOfEveryRowAndPressThem)
{
    WorkspaceFixture f;
    SyncTask t = f.taskWithFile(QStringLiteral("ep1.mp4"), SyncTaskStatus::uploading);
    TaskWorkspaceView& v = f.start({t});
    TaskItemView& list = v.listView();
    QAccessibleInterface* listItem = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(listItem, nullptr);
    EXPECT_EQ(listItem->role(), QAccessible::List);
    ASSERT_EQ(listItem->childCount(), 1);
    QAccessibleInterface* row = listItem->child(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("ep1.mp4"));
    EXPECT_EQ(row->parent(), listItem);
    EXPECT_EQ(listItem->indexOfChild(row), 0);

    // The hover buttons are there for a screen reader without a pointer over the row.
    ASSERT_EQ(v.viewState().hoveredTaskId, std::nullopt);
    const auto buttons = [&] {
        QStringList names;
        for (int i = 0; i < row->childCount(); ++i) {
            QAccessibleInterface* b = row->child(i);
            EXPECT_EQ(b->role(), QAccessible::Button);
            EXPECT_EQ(b->parent(), row);
            EXPECT_EQ(row->indexOfChild(b), i);
            EXPECT_EQ(b->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
            names.append(b->text(QAccessible::Name));
        }
        return names;
    };
    EXPECT_EQ(buttons(), (QStringList{"预览", "暂停", "取消", "重传", "详情", "文件侧栏"}));
    QAccessibleInterface* pause = row->child(1);
    const QRect row0 = list.visualRect(list.model()->index(0, 0));
    const TaskRowLayout layout = TaskRowLayout::of(row0, list.font(), *f.app.model().task(t.id), true);
    const QRect painted(list.viewport()->mapToGlobal(layout.hoverButtons[1].second.topLeft()),
                        layout.hoverButtons[1].second.size());
    EXPECT_EQ(pause->rect(), painted);
    EXPECT_EQ(row->childAt(painted.center().x(), painted.center().y()), pause);
    EXPECT_EQ(listItem->childAt(painted.center().x(), painted.center().y()), row);

    pause->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(f.app.model().task(t.id)->paused);
    EXPECT_EQ(buttons(), (QStringList{"预览", "继续", "取消", "重传", "详情", "文件侧栏"}));
    EXPECT_TRUE(pause->state().invalid); // the task offers no pause any more
    QSignalSpy detail(&v, &TaskWorkspaceView::detailRequested);
    row->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(detail.size(), 1);
    EXPECT_EQ(detail[0][0].toUuid(), t.id);

    test::switchPrivacy(f.app.model(), true);
    EXPECT_FALSE(row->text(QAccessible::Name).contains(QStringLiteral("ep1")));

    // A card holds its thumbnail and the card itself, which opens the side panel.
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(&v.galleryView())->child(0);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->childCount(), 2);
    EXPECT_EQ(card->child(0)->text(QAccessible::Name), QStringLiteral("预览"));
    card->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(v.inspectorTask(), t.id);
}

TEST(TaskWorkspaceTest, DoubleClickOnACardIsNotAlsoASingleClick)
{
    WorkspaceFixture f;
    SyncTask t = f.taskWithFile(QStringLiteral("ep1.mp4"));
    f.app.defaults().setString(QStringLiteral("taskListMode"), QStringLiteral("gallery"));
    TaskWorkspaceView& v = f.start({t});
    TaskItemView& gallery = v.galleryView();
    const TaskCardLayout card = TaskCardLayout::of(gallery.visualRect(gallery.model()->index(0, 0)), gallery.font());
    const QPoint onName = card.name.center();
    QSignalSpy detail(&v, &TaskWorkspaceView::detailRequested);
    QTest::mouseDClick(gallery.viewport(), Qt::LeftButton, {}, onName);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(detail.size(), 1);
    EXPECT_EQ(v.inspectorTask(), std::nullopt);

    QTest::mouseClick(gallery.viewport(), Qt::LeftButton, {}, onName);
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.inspectorTask() == t.id; }, 3000));
}

TEST(MediaPreviewTest, RoutesMediaToTheViewerAndOtherFilesToTheDialog)
{
    test::TempDir dir;
    const QString mp4 = dir.write(QStringLiteral("a.mp4"), "x");
    const QString mkv = dir.write(QStringLiteral("b.mkv"), "x");
    const QString pdf = dir.write(QStringLiteral("c.pdf"), "x");
    const QString jpg = dir.write(QStringLiteral("d.JPG"), "x");
    const QString gone = dir.filePath(QStringLiteral("gone.mp4"));
    using T = MediaPreview::Route::Target;
    struct Case {
        const char* what;
        QStringList paths;
        MediaPreview::Route expected;
    };
    const QList<Case> cases{
        {"Matroska alone goes to the dialog", {mkv}, {T::fileDialog, {mkv}}},
        {"mp4 and pdf: the viewer on the mp4 alone", {pdf, mp4}, {T::viewer, {mp4}}},
        {"nothing readable", {gone}, {}},
        {"upper-case image extension", {jpg}, {T::viewer, {jpg}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaPreview::route(c.paths), c.expected) << c.what;

    // A task whose video was deleted but whose cover remains.
    SyncTask t = makeTask(QStringLiteral("gone.mp4"));
    t.localPath = gone;
    t.coverLocalPath = jpg;
    EXPECT_EQ(MediaPreview::route(MediaPreview::taskPaths(t)), (MediaPreview::Route{T::viewer, {jpg}}));
}

// One case, since the cases share the bus name: the folder opens where no file manager takes the
// file, and the caller never waits for the file manager's answer.
TEST(FileManagerRevealTest, AsksWithoutWaitingAndOpensTheFolderWhereNoFileManagerTakesIt)
{
    test::TempDir dir;
    const QString file = dir.write(QStringLiteral("子目录/a.mp4"), "x");
    QStringList opened;
    FileManagerReveal::setFolderOpener([&](const QString& folder) { opened.append(folder); });

    {
        // The test session bus has no org.freedesktop.FileManager1 yet.
        FileManagerReveal::reveal(file);
        const QStringList folder{dir.filePath(QStringLiteral("子目录"))};
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
        EXPECT_EQ(opened, folder);
        opened.clear();
    }
    {
        // The file manager answers in its own time; the call returns before it has even seen it.
        test::FakeFileManager fileManager;
        ASSERT_TRUE(fileManager.waitForName());
        FileManagerReveal::reveal(file);
        EXPECT_TRUE(fileManager.shownItems.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.unanswered.size() == 1; }, 20000));
        EXPECT_EQ(fileManager.shownItems.value(0),
                  QStringList{QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded())});
        fileManager.answer(true);

        // A refusal opens the folder instead, once the answer arrives.
        FileManagerReveal::reveal(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fileManager.unanswered.size() == 1; }, 20000));
        EXPECT_TRUE(opened.isEmpty()) << "the first call was answered with success";
        fileManager.answer(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
        EXPECT_EQ(opened, QStringList{dir.filePath(QStringLiteral("子目录"))});
    }
    FileManagerReveal::setFolderOpener(nullptr);
}

} // namespace
} // namespace quillmer
