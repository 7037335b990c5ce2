// quillmer-screens: renders every screen of the client to PNG files, on whatever platform Qt
// runs (scripts/screens uses the offscreen one), with the platform simulator behind the client
// and a private stored state. Usage: quillmer-screens <folder>
// The dialogs it draws itself are also drawn at larger desktop fonts and checked for cut or
// covered labels: each fault is printed and the program ends with status 1.
#include "app/appFixture.h"
#include "peer/peerReply.h"
#include "shell/appLocale.h"
#include "shell/mainWindow.h"
#include "shell/mediaPreviewHost.h"
#include "shell/rootView.h"
#include "shell/settingsWindow.h"
#include "shell/shellApp.h"
#include "shell/statusBarController.h"
#include "shell/updateOverlay.h"
#include "support/awaitTask.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "system/updatePrompts.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/kit/filePreviewDialog.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/shellSettings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSslConfiguration>
#include <QTest>

#include <cstdio>

using namespace quillmer;

namespace {

// Absolute folder the pictures go to. main() sets it once from the argument, and save() builds its
// paths on it, so it has to be set before the first save().
QString outDir;
// Files written so far; the closing line of main() prints it.
int written = 0;

// Ends the whole program with status 1 at the first picture that cannot be written, so the count
// covers only files that reached the disk. The name is the whole identity of a screen: using one
// twice overwrites the earlier picture.
void save(const QImage& image, const QString& name)
{
    const QString path = outDir + u'/' + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
    ++written;
}

// Pending events are delivered first, so that layout and repaint requests posted by the caller's
// last change are settled before the picture is taken. The image keeps the widget's device pixel
// ratio, which withSheet() relies on.
QImage grab(QWidget& widget)
{
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

// A window with a dialog over it, as a window-modal alert appears: centred near the top, with
// a soft shadow.
QImage withSheet(QWidget& window, QWidget& sheet)
{
    // Sized to its contents by hand, since the sheet is drawn as a picture of its own and pasted
    // in.
    sheet.adjustSize();
    QImage base = grab(window);
    const QImage top = grab(sheet);
    QPainter p(&base);
    const qreal ratio = base.devicePixelRatio();
    // Image sizes are in device pixels while the painter works in logical ones, so each width is
    // divided by its own ratio. At ratio 2, a base 1800 pixels wide and a sheet 800 wide give (900
    // - 400) / 2 = 250 as the left edge.
    const QPoint at(int((base.width() / ratio - top.width() / top.devicePixelRatio()) / 2), 60);
    // The shadow goes down before the sheet, moved 3 right and 4 down, so only a strip along the
    // right and bottom edges stays visible.
    p.fillRect(QRect(at + QPoint(3, 4), top.size() / top.devicePixelRatio()), QColor(0, 0, 0, 50));
    p.drawImage(at, top);
    return base;
}

// Makes one stored task. Path and name are the same for each call, so the fresh id is what keeps
// the tasks in the list apart. The speed is in bytes per second.
SyncTask task(SyncTaskStatus status, double speed, bool paused = false)
{
    SyncTask t;
    t.id = QUuid::createUuid();
    t.folderId = QUuid::createUuid();
    t.localPath = QStringLiteral("/home/demo/视频/第1集.mp4");
    t.fileName = QStringLiteral("第1集.mp4");
    t.status = status;
    t.speedBps = speed;
    t.paused = paused;
    return t;
}

// The privacy-mode tiles and masked names, three side by side.
void buildPrivacyGrid(QWidget& privacy, AppModel& model)
{
    privacy.setWindowTitle(QStringLiteral("脱敏模式"));
    auto* grid = new QGridLayout(&privacy);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(24);
    const QStringList names{QStringLiteral("第1集 大结局.mp4"), QStringLiteral("封面.jpg"), QStringLiteral("花絮")};
    // Runs parallel to the names: entry i says whether name i is a video, so both lists must keep
    // the same length.
    const QList<bool> videos{true, false, true};
    for (int i = 0; i < names.size(); ++i) {
        // Tile in row 0, name in row 1 of the same column. Both are children of the passed widget,
        // which deletes them, so the caller can keep that widget on the stack.
        grid->addWidget(new PrivacyThumbPlaceholder(120, videos[i], true, &privacy), 0, i, Qt::AlignCenter);
        auto* name = new PrivacyRedactedName(model, names[i], 1, &privacy);
        name->setAlignment(Qt::AlignCenter);
        grid->addWidget(name, 1, i);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // As the client starts: Qt's own buttons and dialogs in Chinese.
    QApplication app(argc, argv);
    // A missing translation is only reported: the screens are still drawn, with Qt's own texts
    // left untranslated.
    if (!AppLocale::apply(app))
        std::fprintf(stderr, "quillmer-screens: Qt's Chinese translation is missing (install qt6-translations-l10n)\n");
    // Status 2 is kept for wrong usage; 1 means a picture could not be written or a fault was
    // found.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmer-screens <folder>\n");
        return 2;
    }
    outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // Creates missing parent folders too. The result is not looked at here: a folder that could
    // not be made shows up as a failure of the first save().
    QDir().mkpath(outDir);

    // Declared before the shell and so destroyed after it. The update settings, the scripted reply
    // and the stored state below must be in place before fixture.environment() is handed to
    // ShellApp, because the launch check runs on them.
    test::AppFixture fixture;
    // The update site is the simulator too: a manifest offering 2.1.0.
    UpdateEnvironment update = UpdateEnvironment::fromBuild();
    update.siteRoot = QUrl(fixture.server.baseUrl() + QStringLiteral("/site"));
    // Lower than the 2.1.0 of the manifest, so that the launch check has an update to offer.
    update.localVersion = QStringLiteral("2.0.9");
    update.localBuild = 118;
    // Cache and state go below the fixture's folder, which keeps the run away from the user's own
    // files.
    update.cacheHome = fixture.dir.filePath(QStringLiteral("cache"));
    update.stateHome = fixture.dir.filePath(QStringLiteral("state"));
    // Does nothing, so that a request to quit cannot end the program between two screens.
    update.quit = [] {};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Adds the simulator's certificate to the default authorities, so that TLS connections to it
    // pass verification.
    tls.addCaCertificate(fixture.server.identity().certificate());
    update.tls = tls;
    fixture.update = update;
    const QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("2.1.0")},
                               {QStringLiteral("notes"),
                                QStringLiteral("上传更快：分片并行数按链路自动调整。\n修复：暂停后继续偶尔从头开始。")},
                               {QStringLiteral("dmg_url"), QStringLiteral("/img/quillmer-2.1.0.tar.gz")},
                               {QStringLiteral("sha256"), QString(64, u'a')}};
    fixture.server.script(
        "GET", "/site/downloads/linux-version.json",
        peer::PeerReply::text(200, "application/json", QJsonDocument(manifest).toJson(QJsonDocument::Compact)), -1);
    fixture.defaults().setString(QStringLiteral("apiBaseURL"), fixture.server.baseUrl());
    // Two running, one waiting and one finished task, so that the list shows different states. The
    // speeds are given as megabytes times 1048576: 3.2 and 1.1 MB/s.
    fixture.storeTasks({task(SyncTaskStatus::uploading, 3.2 * 1048576), task(SyncTaskStatus::uploading, 1.1 * 1048576),
                        task(SyncTaskStatus::waiting, 0), task(SyncTaskStatus::success, 0)});
    fixture.storeFolder(QStringLiteral("短剧"));

    ShellApp shell(fixture.environment());
    shell.setQuit([] {});
    MainWindow& window = shell.mainWindow();
    RootView& root = *window.rootView();
    shell.showMainWindow();

    // The launch check finds 2.1.0 and raises the prompt over the sign-in screen.
    if (!QTest::qWaitFor([&] { return root.updatePrompt() != nullptr; }, 10000))
        std::fprintf(stderr, "the update prompt did not appear\n");
    // Grabbing a widget leaves out its child windows, so the open prompt is not in this picture;
    // withSheet() adds it to the next.
    save(grab(window), QStringLiteral("01-main-signed-out"));
    if (root.updatePrompt()) {
        save(withSheet(window, *root.updatePrompt()), QStringLiteral("02-update-prompt"));
        // Closes the prompt without a click on one of its buttons, before the next alert is
        // raised.
        root.updatePrompt()->done(0);
    }

    shell.model().setErrorMessage(QStringLiteral("用户名或密码错误"));
    if (root.errorAlert()) {
        save(withSheet(window, *root.errorAlert()), QStringLiteral("03-error-alert"));
        root.errorAlert()->done(0);
    }

    // Waits for the sign-in to finish; the short wait after it gives the window time to follow the
    // model.
    test::await(shell.model().login(QStringLiteral("demo"), QStringLiteral("demo-pass")));
    QTest::qWait(50);
    save(grab(window), QStringLiteral("04-main-signed-in"));

    UpdateOverlay& overlay = *root.overlay();
    // The overlay is driven by hand, with no check or download behind it. In the second state the
    // fraction 0.42 and the 42% in the text are separate arguments and have to be kept in step.
    overlay.setState(false, 0, QStringLiteral("正在检查更新…"));
    overlay.show();
    overlay.raise();
    save(grab(window), QStringLiteral("05-update-overlay-checking"));
    overlay.setState(true, 0.42, QStringLiteral("正在下载 v2.1.0… 42%"));
    save(grab(window), QStringLiteral("06-update-overlay-downloading"));
    // Hidden again, since it would otherwise cover the window in the later pictures.
    overlay.hide();

    shell.openSettings();
    save(grab(shell.settingsWindow()), QStringLiteral("07-settings"));
    shell.settingsWindow().close();

    StatusBarController& status = shell.statusBar();
    // Qt sends this signal when a menu pops up. The menu is only grabbed here, so it is sent by
    // hand to let the entries be brought up to date before the size is fitted to them.
    emit status.menu().aboutToShow();
    status.menu().adjustSize();
    save(grab(status.menu()), QStringLiteral("08-tray-menu"));

    // Privacy mode: masked names and the neutral tiles.
    ShellSettings::setPrivacyMode(shell.model().defaults(), true);
    // Announced after the value is stored, so that whoever reacts reads the new one.
    shell.model().announceSettingsChanged();
    QWidget privacy;
    buildPrivacyGrid(privacy, shell.model());
    privacy.show();
    save(grab(privacy), QStringLiteral("09-privacy"));
    // An alert naming a file, and the preview dialog of a video the viewer does not play.
    const QString gone = QStringLiteral("/home/demo/视频/短剧/第9集.mp4");
    shell.model().setErrorMessage(QStringLiteral("无法加入队列：") + gone + QStringLiteral(" 不存在或不是普通文件"),
                                  {gone});
    if (root.errorAlert()) {
        save(withSheet(window, *root.errorAlert()), QStringLiteral("09-privacy-error-alert"));
        root.errorAlert()->done(0);
    }
    if (FilePreviewDialog* preview = FilePreviewDialog::open(
            {fixture.writeFile(QStringLiteral("短剧/第2集 花絮.mkv"), 4096),
             fixture.writeFile(QStringLiteral("短剧/拍摄笔记.txt"), 64)},
            &window, &PrivacySource::of(shell.model()))) {
        // The facts are read off the GUI thread; the screen shows them once they came.
        auto* facts = preview->findChild<QLabel*>(QStringLiteral("previewFacts"));
        // The result is dropped on purpose: after 5 seconds the dialog is saved with whatever it
        // shows. A label that was not found also waits out the full time.
        static_cast<void>(QTest::qWaitFor([&] { return facts && !facts->text().isEmpty(); }, 5000));
        save(grab(*preview), QStringLiteral("09-privacy-file-preview"));
        preview->close();
    }

    MediaPreviewController::shared().present({fixture.dir.filePath(QStringLiteral("短剧/第1集.mp4"))});
    QTest::qWait(50);
    // Looked up by object name below the main window; when there is no such dialog the screen is
    // left out.
    if (auto* dialog = window.findChild<QDialog*>(QStringLiteral("mediaPreviewDialog"))) {
        save(grab(*dialog), QStringLiteral("10-media-preview"));
        dialog->close();
    }
    ShellSettings::setPrivacyMode(shell.model().defaults(), false);

    // The same dialogs at the larger desktop fonts, each checked for labels cut or covered.
    QStringList faults;
    // Collects faults under the screen's name instead of stopping, so that one run reports them
    // all.
    const auto check = [&](const QWidget& widget, const QString& name) {
        for (const QString& fault : test::labelFaults(widget))
            faults << name + QStringLiteral(": ") + fault;
    };
    for (const test::FontScale& scale : test::fontScales) {
        // The ordinary size is already drawn above.
        if (scale.factor == 1.0)
            continue;
        // A named local, so that it lives to the end of this turn and everything drawn below falls
        // within its lifetime.
        const test::LargerFont larger(scale);
        const QString font = QStringLiteral("-font-") + QLatin1String(scale.name);
        // Lets the open widgets take in the font change before they are measured.
        QCoreApplication::processEvents();

        // Raised through the model this time, as the launch check has already run.
        shell.model().updatePrompts().setShowUpdatePrompt(true);
        if (QMessageBox* prompt = root.updatePrompt()) {
            // The picture comes before the check because withSheet() resizes the dialog and
            // settles its layout; the labels are then measured as drawn.
            const QImage shot = withSheet(window, *prompt);
            check(*prompt, QStringLiteral("02-update-prompt") + font);
            save(shot, QStringLiteral("02-update-prompt") + font);
            prompt->done(0);
        } else {
            // Unlike in the first pass, a prompt that fails to appear counts as a fault and makes
            // the program end with status 1.
            faults << QStringLiteral("the update prompt did not appear at ") + font;
        }
        shell.model().setErrorMessage(QStringLiteral("用户名或密码错误"));
        if (QMessageBox* alert = root.errorAlert()) {
            const QImage shot = withSheet(window, *alert);
            check(*alert, QStringLiteral("03-error-alert") + font);
            save(shot, QStringLiteral("03-error-alert") + font);
            alert->done(0);
        } else {
            faults << QStringLiteral("the error alert did not appear at ") + font;
        }

        overlay.setState(false, 0, QStringLiteral("正在检查更新…"));
        overlay.show();
        overlay.raise();
        save(grab(window), QStringLiteral("05-update-overlay-checking") + font);
        // The picture shows the whole window, but only the overlay's own labels are checked, again
        // after the grab has settled them.
        check(overlay, QStringLiteral("05-update-overlay-checking") + font);
        overlay.setState(true, 0.42, QStringLiteral("正在下载 v2.1.0… 42%"));
        save(grab(window), QStringLiteral("06-update-overlay-downloading") + font);
        check(overlay, QStringLiteral("06-update-overlay-downloading") + font);
        overlay.hide();

        emit status.menu().aboutToShow();
        status.menu().adjustSize();
        save(grab(status.menu()), QStringLiteral("08-tray-menu") + font);
        check(status.menu(), QStringLiteral("08-tray-menu") + font);

        // Switched on for the grid alone and off again below, announced both times, so that the
        // next turn starts unmasked.
        ShellSettings::setPrivacyMode(shell.model().defaults(), true);
        shell.model().announceSettingsChanged();
        // A new widget each turn, since buildPrivacyGrid() installs a layout and a widget can hold
        // only one.
        QWidget largerPrivacy;
        buildPrivacyGrid(largerPrivacy, shell.model());
        largerPrivacy.show();
        save(grab(largerPrivacy), QStringLiteral("09-privacy") + font);
        check(largerPrivacy, QStringLiteral("09-privacy") + font);
        ShellSettings::setPrivacyMode(shell.model().defaults(), false);
        shell.model().announceSettingsChanged();
    }

    std::printf("%d screens in %s\n", written, qPrintable(outDir));
    for (const QString& fault : faults)
        std::fprintf(stderr, "label cut or covered: %s\n", qPrintable(fault));
    // Faults fail the run only here, after all the pictures are written, so there is something to
    // look at for each one.
    return faults.isEmpty() ? 0 : 1;
}
