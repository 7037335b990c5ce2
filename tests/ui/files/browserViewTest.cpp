// The browser pane as a user drives it: clicks with modifiers, double clicks, the disclosure,
// row buttons, breadcrumb, placeholders, footer and the dialogs; offscreen over a real model.
#include "browserFixture.h"
#include "support/privacySwitch.h"
#include "support/shownTexts.h"

#include "app/appModel.h"
#include "platform/defaults.h"
#include "ui/files/fileBreadcrumb.h"
#include "ui/files/fileBrowserDialogs.h"
#include "ui/files/fileBrowserToolbar.h"
#include "ui/files/fileTreeModel.h"
#include "ui/files/fileTreeView.h"
#include "ui/files/localFileBrowserView.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/systemAppOpen.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quillmer::test {
namespace {

// Files are written before open(), which builds the pane and lists the folder. The helpers below
// it dereference the view, so they need open() first.
class BrowserView : public ::testing::Test {
protected:
    LocalFileBrowserView& open(std::optional<QUuid> folderId)
    {
        AppModel& model = f.app.makeModel();
        view = std::make_unique<LocalFileBrowserView>(model, folderId);
        // Lets the fixture's entry() read the state that this pane owns.
        f.paneState = &view->state();
        LocalFileBrowserView::Hooks hooks;
        // The hooks record what the pane asks for instead of doing it. Opening with the default
        // application is swallowed, so no program starts during a test.
        hooks.preview = [this](const QStringList& paths) { previewed += paths; };
        hooks.reveal = [this](const QString& path) { revealed.append(path); };
        hooks.openWithDefault = [](const QString&) {};
        view->setHooks(hooks);
        view->resize(1000, 600);
        view->show();
        // The tests click at positions taken from the laid-out rows, so the window has to be up
        // before they ask for any.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // The height comes from the row's place in the model, and x lies well inside the row. A row
    // scrolled out of sight would give a point outside the viewport.
    QPoint rowPoint(const QString& relativePath, int x = 200)
    {
        FileTreeView& tree = view->tree();
        auto* model = static_cast<FileTreeModel*>(tree.model());
        const int row = model->rowOf(f.path(relativePath));
        EXPECT_GE(row, 0) << relativePath.toStdString();
        const QRect r = tree.visualRect(model->index(row));
        return QPoint(x, r.center().y());
    }
    void click(const QString& relativePath, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // An item view receives its mouse events on the viewport, so the click goes there and not
        // to the tree widget.
        QTest::mouseClick(view->tree().viewport(), Qt::LeftButton, modifiers, rowPoint(relativePath));
    }
    QStringList selected() const
    {
        QStringList s = view->state().selection().paths();
        // Sorted, so the tests compare which paths are selected and not the order in which they
        // were.
        s.sort();
        return s;
    }

    // Declared before the view and so destroyed after it: the pane uses the fixture's model until
    // its own end.
    BrowserFixture f;
    std::unique_ptr<LocalFileBrowserView> view;
    QStringList previewed;
    QStringList revealed;
};

TEST_F(BrowserView, ClicksReadTheirOwnModifiers)
{
    f.write("a.mp4");
    f.write("season1/ep1.mp4");
    f.write("season1/ep2.mp4");
    f.write("z.txt");
    open(f.folder.id);
    FileTreeView& tree = view->tree();
    const std::optional<QRect> disclosure = tree.disclosureRect(f.path("season1"));
    ASSERT_TRUE(disclosure);
    // Expanding is not selecting: the footer afterwards counts three rows at the top and two
    // children, with none selected.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, disclosure->center());
    EXPECT_TRUE(view->state().expandedPaths().contains(f.path("season1")));
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("5 项 · 已选 0"));

    // Directories come first, so the rows are season1, ep1, ep2, a.mp4, z.txt. This click sets the
    // anchor at z.txt, and the Shift click on ep1 takes the four rows between them, leaving
    // season1 out.
    click("z.txt");
    click("season1/ep1.mp4", Qt::ShiftModifier);
    EXPECT_EQ(selected(),
              (QStringList{f.path("a.mp4"), f.path("season1/ep1.mp4"), f.path("season1/ep2.mp4"), f.path("z.txt")}));
    // Control toggles one row and keeps the others: a.mp4 was in the range, so four become three.
    click("a.mp4", Qt::ControlModifier);
    EXPECT_EQ(selected().size(), 3);
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("5 项 · 已选 3"));
    // The selection buttons show only with a selection.
    EXPECT_TRUE(view->toolbar().uploadButton().isVisible());
    // A plain click replaces the whole selection with its row.
    click("a.mp4");
    EXPECT_EQ(selected(), QStringList{f.path("a.mp4")});

    // Double clicks: a file opens for viewing, a directory becomes the directory shown.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, rowPoint("z.txt"));
    EXPECT_EQ(previewed, QStringList{f.path("z.txt")});
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, rowPoint("season1"));
    // Entering the directory clears the selection, whose paths belong to the listing just left,
    // and the footer then counts only the two episodes.
    EXPECT_EQ(view->state().focusRelativePath(), QStringLiteral("season1"));
    EXPECT_TRUE(view->state().selection().isEmpty());
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("2 项 · 已选 0"));
}

TEST_F(BrowserView, KeyboardMovesExtendsAndOpens)
{
    f.write("a.mp4");
    f.write("b.mp4");
    f.write("c.mp4");
    open(f.folder.id);
    FileTreeView& tree = view->tree();
    tree.setFocus();
    // With no current row yet, the first Down lands on a.mp4, and Shift with Down extends the
    // range to b.mp4.
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QStringList{f.path("a.mp4"), f.path("b.mp4")}));
    // Return opens the current row alone, though two rows are selected.
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_EQ(previewed, QStringList{f.path("b.mp4")});
}

TEST_F(BrowserView, RowButtonsActAndReport)
{
    f.write("a.mp4");
    f.write("show/one.mp4");
    open(f.folder.id);
    int switches = 0;
    QObject::connect(view.get(), &LocalFileBrowserView::switchToTasksRequested, [&] { ++switches; });
    FileTreeView& tree = view->tree();
    // The button's rectangle is optional because a row offers only the actions that fit its entry.
    const std::optional<QRect> queue = tree.buttonRect(f.path("a.mp4"), FileEntryActions::Action::enqueueVideo);
    ASSERT_TRUE(queue);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, queue->center());
    // The file is looked at off the GUI thread; the outcome arrives on the status line.
    EXPECT_TRUE(waitUntil([&] { return view->footerStatus().text() == QStringLiteral("已加入上传队列"); }));
    // Queueing one file stays in the browser, whereas forcing a folder below does ask for the task
    // pane, once.
    EXPECT_EQ(switches, 0);
    // The status line is only text; the badge shows that the model really holds the file as
    // queued.
    EXPECT_EQ(view->state().app().localUploadBadge(f.path("a.mp4"), f.folder.id), LocalUploadBadge::queued);
    // A button press is not a row click.
    EXPECT_TRUE(view->state().selection().isEmpty());

    const std::optional<QRect> reveal = tree.buttonRect(f.path("show"), FileEntryActions::Action::reveal);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, reveal->center());
    EXPECT_EQ(revealed, QStringList{f.path("show")});
    // The directory holds a single video, hence the count of 1 in the status text awaited below.
    const std::optional<QRect> force = tree.buttonRect(f.path("show"), FileEntryActions::Action::forceFolder);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, force->center());
    // The folder is walked off the GUI thread; the outcome arrives on the status line.
    EXPECT_TRUE(waitUntil([&] { return view->footerStatus().text() == QStringLiteral("已强制重传 1 个视频"); }));
    EXPECT_EQ(switches, 1);
    // The button is hidden in a pane without uploads, as another test checks; by now there are
    // tasks to show.
    EXPECT_TRUE(view->showTasksButton().isVisible());

    // The menu's Trash replaces a multi-selection by its entry.
    view->state().selectOnly(f.path("a.mp4"));
    // Now both rows are selected, so the menu opened on a.mp4 has a wider selection to replace.
    view->state().click(f.path("show"), Qt::ControlModifier);
    // The menu has no parent, so the pointer owns it. It must outlive the action looked up in it.
    std::unique_ptr<QMenu> menu(view->buildMenu(f.entry("a.mp4"), nullptr));
    QAction* trash = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("移到回收站"))
            trash = a;
    }
    ASSERT_TRUE(trash);
    trash->trigger();
    // Checked before confirming: the selection narrows when the action is triggered, so the box
    // speaks of 1 item and not of 2.
    EXPECT_EQ(view->state().selection().paths(), QStringList{f.path("a.mp4")});
    // trigger() has already returned with the box open, so the box does not block and can be found
    // and clicked from here.
    auto* box = view->findChild<QMessageBox*>(QStringLiteral("trashConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), QStringLiteral("将删除选中的 1 项（可从回收站恢复）"));
    trashConfirmButton(*box)->click();
    EXPECT_TRUE(waitUntil([&] { return view->footerStatus().text() == QStringLiteral("已移到回收站"); }));
    // The file has left its place. The Trash it went to lies under the fixture's HOME, not the
    // user's.
    EXPECT_FALSE(QFileInfo::exists(f.path("a.mp4")));
}

TEST_F(BrowserView, RenameDialogStartsWithTheFullName)
{
    f.write("Clip 01.MOV");
    open(f.folder.id);
    // The call returns while the dialog is open, so the test can find it as a child of the view
    // and fill it in.
    view->beginRename(f.entry("Clip 01.MOV"));
    auto* dialog = view->findChild<FileNameDialog*>(QStringLiteral("renameDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field().text(), QStringLiteral("Clip 01.MOV"));
    // A file name may contain markup characters; as plain text they are shown literally and not
    // rendered.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->textFormat(), Qt::PlainText);
    dialog->field().setText(QStringLiteral("Clip 02.MOV"));
    dialog->confirmButton().click();
    EXPECT_TRUE(waitUntil([&] { return view->footerStatus().text() == QStringLiteral("已重命名"); }));
    EXPECT_TRUE(QFileInfo::exists(f.path("Clip 02.MOV")));
    // Besides the file on disk, the tree has to list the new name; as the only entry it stands in
    // row 0.
    EXPECT_EQ(static_cast<FileTreeModel*>(view->tree().model())->rowOf(f.path("Clip 02.MOV")), 0);
}

TEST_F(BrowserView, ABlankNameIsCommittedAndRefused)
{
    f.write("Clip 01.MOV");
    open(f.folder.id);
    view->beginRename(f.entry("Clip 01.MOV"));
    auto* rename = view->findChild<FileNameDialog*>(QStringLiteral("renameDialog"));
    ASSERT_TRUE(rename);
    rename->field().setText(QStringLiteral("   "));
    // A blank name does not disable the button. The dialog closes on confirmation and the refusal
    // appears on the status line.
    ASSERT_TRUE(rename->confirmButton().isEnabled());
    rename->confirmButton().click();
    EXPECT_FALSE(rename->isVisible());
    // Read without waiting, because the name is refused before any work is handed to another
    // thread.
    EXPECT_EQ(view->footerStatus().text(), QStringLiteral("文件名无效"));
    EXPECT_TRUE(QFileInfo::exists(f.path("Clip 01.MOV")));

    view->beginNewFolder();
    auto* create = view->findChild<FileNameDialog*>(QStringLiteral("newFolderDialog"));
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->confirmButton().isEnabled());
    // The field is left as the dialog opened it, and that counts as a blank name here. The message
    // differs from the one for renaming.
    create->confirmButton().click();
    EXPECT_FALSE(create->isVisible());
    EXPECT_EQ(view->footerStatus().text(), QStringLiteral("名称无效"));
}

TEST_F(BrowserView, BreadcrumbNavigates)
{
    f.write("s1/s2/ep.mp4");
    open(f.folder.id);
    FileBreadcrumb& crumb = view->breadcrumb();
    // At the root there is nowhere further up to go, so its button is off until a subdirectory is
    // shown.
    EXPECT_FALSE(crumb.rootButton().isEnabled());
    EXPECT_EQ(crumb.rootButton().text(), QStringLiteral("节目"));
    EXPECT_TRUE(crumb.segments().isEmpty());
    view->state().setFocusRelativePath("s1/s2");
    // Ends the test on a mismatch, since the segments are indexed below. "s1/s2" gives one segment
    // for each directory and none for the file.
    ASSERT_EQ(crumb.segments().size(), 2);
    EXPECT_TRUE(crumb.rootButton().isEnabled());
    EXPECT_EQ(crumb.segments()[1]->text(), QStringLiteral("s2"));
    EXPECT_EQ(view->tree().model()->rowCount(), 1);
    view->state().selectOnly(f.path("s1/s2/ep.mp4"));
    // The first segment leads to "s1", one level up. The selected episode is not in that listing,
    // so the selection has to go.
    crumb.segments()[0]->click();
    EXPECT_EQ(view->state().focusRelativePath(), QStringLiteral("s1"));
    EXPECT_TRUE(view->state().selection().isEmpty());
    ASSERT_EQ(crumb.segments().size(), 1);
    crumb.rootButton().click();
    // A null QString equals an empty one, so this holds however the root's path is stored.
    EXPECT_EQ(view->state().focusRelativePath(), QString());
}

TEST_F(BrowserView, PlaceholdersAndModes)
{
    f.mkdir("empty");
    f.write("a.txt");
    open(f.folder.id);
    EXPECT_TRUE(view->placeholderText().isEmpty());
    EXPECT_FALSE(view->showTasksButton().isVisible());
    view->state().setKindFilter(LocalFileKindFilter::video);
    // The directory beside a.txt does not keep this placeholder away: with no video to show, the
    // filter's text appears.
    EXPECT_EQ(view->placeholderText(), QStringLiteral("没有符合筛选的文件"));
    view->state().setKindFilter(LocalFileKindFilter::all);
    view->state().setFocusRelativePath("empty");
    // A directory without entries has its own text, so the user can tell it from a filter that
    // hides everything.
    EXPECT_EQ(view->placeholderText(), QStringLiteral("此目录为空"));
    view->state().setFocusRelativePath("");
    // The built-in gallery shows by default and counts its cards, never expanded children.
    f.write("empty/inner.txt");
    // inner.txt was written after the pane listed the folder, so the root is listed again before
    // the directory is expanded.
    view->state().reloadRoot();
    view->state().toggleExpand(f.entry("empty"));
    view->state().setListMode("gallery");
    ASSERT_NE(view->galleryView(), nullptr);
    EXPECT_EQ(view->currentContent(), view->galleryView());
    // Two cards, for the directory and a.txt. The tree counts the expanded inner.txt as well,
    // which makes three at the end of the test.
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("2 项 · 已选 0"));
    // A hook that gives no view leaves the gallery mode to the tree, which counts its rows.
    LocalFileBrowserView::Hooks hooks;
    hooks.gallery = [](LocalFileBrowserView&, QWidget*) -> QWidget* { return nullptr; };
    // The gallery mode is already on, so the new hooks must take effect at once, without another
    // change of mode.
    view->setHooks(hooks);
    EXPECT_EQ(view->galleryView(), nullptr);
    EXPECT_TRUE(view->placeholderText().isEmpty());
    EXPECT_TRUE(view->tree().isVisible());
    EXPECT_EQ(view->footerCounts().text(), QStringLiteral("3 项 · 已选 0"));
}

TEST_F(BrowserView, NarrowPaneShowsIconButtonsWithNames)
{
    f.write("a.mp4");
    open(f.folder.id);
    // The toolbar is measured with the buttons that a selection brings, because they need the most
    // room.
    view->state().selectOnly(f.path("a.mp4"));
    EXPECT_TRUE(view->toolbar().showsLabels());
    view->resize(640, 600);
    // The toolbar settles its layout through the event loop, so the loop runs briefly before the
    // result is read.
    QTest::qWait(20);
    EXPECT_EQ(view->width(), 640);
    EXPECT_FALSE(view->toolbar().showsLabels());
    // Without its word a button is only an icon, so the name has to remain in the tooltip and for
    // screen readers.
    EXPECT_EQ(view->toolbar().trashButton().toolTip(), QStringLiteral("删除"));
    EXPECT_EQ(view->toolbar().trashButton().accessibleName(), QStringLiteral("删除"));
    view->resize(1000, 600);
    QTest::qWait(20);
    EXPECT_TRUE(view->toolbar().showsLabels());

    // Just short of room for every word: 刷新 goes bare first, while 强制重传 keeps its words, so
    // its circling arrows never stand beside the refresh arrows alone.
    auto* force = view->toolbar().findChild<QToolButton*>(QStringLiteral("forceSelectedButton"));
    ASSERT_NE(force, nullptr);
    int width = 1000;
    // Narrows in steps of 10 until the labels first give way, so the width ends within one step of
    // the real limit, whatever the font. It stops at 640, where the labels are known to be gone.
    while (view->toolbar().showsLabels() && width > 640) {
        width -= 10;
        view->resize(width, 600);
        QTest::qWait(5);
    }
    ASSERT_FALSE(view->toolbar().showsLabels());
    EXPECT_EQ(force->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << "at " << width;
    // The style alone would not reveal a button squeezed until its text is cut, so its width must
    // hold both the words and the icon.
    EXPECT_GE(force->width(), force->fontMetrics().horizontalAdvance(force->text()) + force->iconSize().width());
}

TEST_F(BrowserView, WithoutAFolder)
{
    // The pane must cope with no folder at all: it asks the user to choose one, and the breadcrumb
    // falls back to a general name with no path.
    open(std::nullopt);
    EXPECT_EQ(view->placeholderText(), QStringLiteral("请选择左侧同步文件夹"));
    EXPECT_FALSE(view->toolbar().newFolderButton().isEnabled());
    EXPECT_EQ(view->breadcrumb().rootButton().text(), QStringLiteral("根目录"));
    EXPECT_TRUE(view->breadcrumb().pathLabel().text().isEmpty());
}

// Programs are told by their content type, never by the mode bits: on exFAT, NTFS and many SMB
// mounts every file is 0755.
TEST(SystemAppOpen, ProgramsByContentTypeAreRevealedNotRun)
{
    TempDir dir;
    // A real executable from the system gives the test genuine program content to copy under
    // harmless names.
    QFile elf(QStringLiteral("/bin/true"));
    ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
    const QByteArray program = elf.readAll();
    // These bits make 0755, the mode such mounts report; the other set is 0600. Documents get the
    // first and programs the second, so a check by mode would fail in both directions.
    const QFileDevice::Permissions everyBit = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions plainBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case {
        const char* name;
        QByteArray bytes;
        QFileDevice::Permissions mode;
        bool launchable;
    };
    // The name does not decide either: readme.txt starts with an interpreter line and is a
    // program. The first byte string is split because a hex escape would run on into the "f" that
    // follows, and lengths are given where a C string would stop at the zero byte.
    const QList<Case> cases{
        {"clip.mp4",
         QByteArray("\0\0\0\x18"
                    "ftypmp42",
                    12),
         everyBit, false},
        {"movie.MKV", QByteArray("\x1a\x45\xdf\xa3", 4), everyBit, false},
        {"photo.jpg", QByteArray("\xff\xd8\xff\xe0", 4), everyBit, false},
        {"notes.txt", "hello\n", plainBits, false},
        {"app.Desktop", "[Desktop Entry]\nExec=rm -rf ~\n", plainBits, true},
        {"tool", program, everyBit, true},
        {"tool-copy", program, plainBits, true},
        {"run.sh", "#!/bin/sh\necho hi\n", everyBit, true},
        {"run-plain.sh", "#!/bin/sh\necho hi\n", plainBits, true},
        {"job.py", "print('hi')\n", plainBits, true},
        {"readme.txt", "#!/usr/local/bin/odd\n", plainBits, true},
    };
    QStringList programs;
    QStringList documents;
    for (const Case& c : cases) {
        const QString path = dir.write(QString::fromUtf8(c.name), c.bytes);
        // The mode is set after writing and asserted, because a row means nothing if its bits were
        // not applied.
        ASSERT_TRUE(QFile::setPermissions(path, c.mode)) << c.name;
        EXPECT_EQ(SystemAppOpen::isLaunchable(path), c.launchable) << c.name;
        (c.launchable ? programs : documents).append(path);
    }
    // A directory carries execute bits too, yet it is nothing to launch.
    EXPECT_FALSE(SystemAppOpen::isLaunchable(dir.path()));

    // Opening goes through the same guard: documents to the default application, programs to
    // the file manager, and the call returns before either.
    QStringList opened;
    QStringList revealed;
    // The opener stands in for the desktop, so no application starts. It refers to local variables
    // and must therefore be removed before the test ends.
    SystemAppOpen::setUrlOpener([&](const QUrl& url) {
        opened.append(url.toLocalFile());
        return true;
    });
    for (const Case& c : cases)
        SystemAppOpen::open(dir.filePath(QString::fromUtf8(c.name)), [&](const QString& p) { revealed.append(p); });
    // Nothing may have arrived yet, as no event loop has run since the calls. This shows that
    // open() does not decide on the calling thread's time.
    EXPECT_TRUE(opened.isEmpty() && revealed.isEmpty());
    // Waits for all eleven outcomes, four documents opened and seven programs revealed, whichever
    // way each one went.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() + revealed.size() == cases.size(); }, 20000));
    // The outcomes may arrive in a different order from the calls, so both sides are sorted before
    // they are compared.
    opened.sort();
    revealed.sort();
    programs.sort();
    documents.sort();
    EXPECT_EQ(opened, documents);
    EXPECT_EQ(revealed, programs);
    SystemAppOpen::setUrlOpener(nullptr);
}

// In privacy mode the tree row under the pointer shows its name and its cover's in place, as
// painted (not only as a tooltip); the row beside it stays masked, screen readers get the masked
// names, and leaving the row masks it again.
TEST_F(BrowserView, PrivacyModeShowsTheNamesOfTheRowUnderThePointerInPlace)
{
    f.write("机密旅程.mp4");
    f.write("机密旅程.jpg");
    f.write("旁边的.mp4");
    open(f.folder.id);
    test::switchPrivacy(view->state().app(), true);
    FileTreeView& tree = view->tree();
    // The mask has eight bullets for names of four and of three characters alike, so it does not
    // give away their length. Both videos paint the same text and can be counted; the image counts
    // as the first one's cover and does not add to them.
    const QString masked = QString(8, QChar(0x2022)) + QStringLiteral(".mp4");
    // What the rows paint, joined: the recorder may cut a name at its extension.
    const auto painted = [&] { return paintedTexts(*tree.viewport()).join(QString()); };
    // Repainting takes a moment after the switch, so the test polls what is painted. Starting from
    // two masked rows makes the later count of one meaningful.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted().count(masked) == 2; }, 5000)) << painted().toStdString();
    ASSERT_FALSE(painted().contains(QStringLiteral("机密")));

    QTest::mouseMove(tree.viewport(), rowPoint("机密旅程.mp4"));
    // All three must hold in the same painting: the video's name, its cover's name, and one mask
    // left for the row beside it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return painted().contains(QStringLiteral("机密旅程.mp4"))
                && painted().contains(QStringLiteral("封面 机密旅程.jpg")) && painted().count(masked) == 1;
        },
        5000))
        << painted().toStdString();
    EXPECT_FALSE(painted().contains(QStringLiteral("旁边的")));
    // The reveal is for the eye only; the texts offered to screen readers stay masked even while
    // the row is uncovered.
    EXPECT_TRUE(accessibleTexts(tree).filter(QStringLiteral("机密")).isEmpty());

    // The bottom right corner lies below the few rows, so the pointer stays inside the viewport
    // but is over none of them.
    QTest::mouseMove(tree.viewport(), QPoint(tree.viewport()->width() - 2, tree.viewport()->height() - 2));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return painted().count(masked) == 2 && !painted().contains(QStringLiteral("机密")); }, 5000))
        << painted().toStdString();
}

// The pointer rests on a row's name while the tree scrolls under it, by the wheel and by the
// scroll bar: the row now under the pointer shows its name in place, and the one that moved away
// is masked again, as painted.
TEST_F(BrowserView, PrivacyModeRevealFollowsRowsScrolledUnderARestingPointer)
{
    QStringList names;
    for (int i = 1; i <= 40; ++i) {
        // Two digits with a leading zero keep the rows in the order of the list, and no name is
        // contained in another: "机密-1" would also be found in "机密-10".
        names.append(QStringLiteral("机密-%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        f.write(names.last());
    }
    open(f.folder.id);
    test::switchPrivacy(view->state().app(), true);
    FileTreeView& tree = view->tree();
    auto* model = static_cast<FileTreeModel*>(tree.model());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == names.size(); }, 5000));
    QScrollBar& bar = *tree.verticalScrollBar();
    // If all rows fitted, nothing could scroll and the rest of the test would show nothing.
    ASSERT_GT(bar.maximum(), 0) << "the rows fill more than the view";
    // The names painted in place, and the name of the row under the pointer.
    const auto revealed = [&] {
        const QString painted = paintedTexts(*tree.viewport()).join(QString());
        QStringList out;
        for (const QString& name : names) {
            // Searched without the extension, because the name may be painted in two parts.
            if (painted.contains(QFileInfo(name).completeBaseName()))
                out.append(name);
        }
        return out;
    };
    // Worked out once, before any scrolling: the point stays fixed while the rows move beneath it.
    const QPoint onName = rowPoint(names[2]);
    // Asks afresh which row lies at that point. Where there is none, the lookup gives an empty
    // name, which matches no revealed list.
    const auto nameUnderPointer = [&] { return model->rows().value(tree.indexAt(onName).row()).entry.name; };
    const auto showsOnlyThePointedRow = [&] {
        // Both sides are read again at each poll, and the lists must be equal, so a row left
        // uncovered fails just like one not yet shown.
        return QTest::qWaitFor([&] { return revealed() == QStringList{nameUnderPointer()}; }, 5000);
    };
    // In from elsewhere: a move to where an earlier test left the pointer moves nothing.
    QTest::mouseMove(tree.viewport(), QPoint(1, 1));
    QTest::mouseMove(tree.viewport(), onName);
    ASSERT_TRUE(showsOnlyThePointedRow()) << revealed().join(u',').toStdString();
    ASSERT_EQ(nameUnderPointer(), names[2]);

    // A turn of the wheel where the pointer rests.
    QWheelEvent wheel(QPointF(onName), QPointF(tree.viewport()->mapToGlobal(onName)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle of -120 is one notch downwards. The event is delivered directly and no mouse move
    // comes with it, so the reveal has to follow from the scrolling.
    QApplication::sendEvent(tree.viewport(), &wheel);
    ASSERT_GT(bar.value(), 0);
    // A different row must now lie under the pointer, otherwise the check below would pass without
    // any change.
    ASSERT_NE(nameUnderPointer(), names[2]);
    EXPECT_TRUE(showsOnlyThePointedRow())
        << nameUnderPointer().toStdString() << ": " << revealed().join(u',').toStdString();

    // The scroll bar dragged to the end.
    const QString before = nameUnderPointer();
    // Setting the bar sends the viewport no wheel event, so this covers scrolling that does not
    // come through the pointer.
    bar.setValue(bar.maximum());
    ASSERT_NE(nameUnderPointer(), before);
    EXPECT_TRUE(showsOnlyThePointedRow())
        << nameUnderPointer().toStdString() << ": " << revealed().join(u',').toStdString();
}

} // namespace
} // namespace quillmer::test
