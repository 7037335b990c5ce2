// Renders each settings pane as a user sees it (the window of its own, the sheet, light and
// dark) to PNG files for review: into $QUILLMER_SCREENS_DIR when set, else into a scratch folder.
#include "settingsFixture.h"

#include "support/awaitTask.h"
#include "support/screensDir.h"

#include "app/appModel.h"
#include "shell/appLocale.h"
#include "shell/settings/accountPane.h"
#include "shell/settings/linkProbeReportBlock.h"
#include "shell/settings/syncPane.h"
#include "support/darkPalette.h"
#include "support/fontScales.h"
#include "support/labelFit.h"
#include "support/shownTexts.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace quillmer::test {
namespace {

LinkProbeReport sampleReport()
{
    LinkProbeReport r;
    r.ok = true;
    r.probedAt = QDateTime::currentDateTime();
    r.selectedTransport = QStringLiteral("quic");
    r.selectedEndpoint = QStringLiteral("https://node-east-1.storage.example.com:8443");
    r.summary = QStringLiteral("链路就绪：QUIC · 3/4 可用");
    const auto item = [](QString kind, QString name, QString endpoint, bool ok, std::optional<qint64> ms,
                         std::optional<QString> detail, bool selected, std::optional<QString> role = {}) {
        LinkProbeItem i;
        i.id = kind + name;
        i.kind = kind;
        i.name = name;
        i.endpoint = endpoint;
        i.ok = ok;
        i.latencyMs = ms;
        i.detail = detail;
        i.selected = selected;
        i.role = role;
        return i;
    };
    r.items = {
        item("control", "cp", "https://cp.example.com/v1/mac-sync/", true, 38, {}, false),
        item("transport", "quic", "https://node-east-1.storage.example.com:8443", true, 21, {}, true),
        item("transport", "http2", "https://node-east-1.storage.example.com:8443", true, 44, {}, false),
        item("transport", "sftp",
             "sftp://node-east-1.storage.example.com:22/very/long/incoming/path/that/goes/on/and/on", false, {},
             QStringLiteral("连接被拒绝（端口 22 未开放），已跳过该链路并改用 HTTP/2 分片上传"), false),
        item("ticket_endpoint", "primary", "https://cp.example.com/v1/mac-sync/upload-ticket", true, 30, {}, false,
             QStringLiteral("primary")),
        item("ticket_endpoint", "backup", "https://cp-backup.example.com/v1/mac-sync/upload-ticket", true, 52, {},
             false),
    };
    return r;
}

QImage grab(QWidget& w)
{
    // Rows added while shown settle over a few turns of the event loop.
    QTest::qWait(50);
    return w.grab().toImage();
}

// Drawn as the client draws them: in the interface's Chinese locale (dates and times, Qt's own
// buttons), which the client applies at start whatever the system's locale is.
class SettingsScreens : public SettingsTest {
protected:
    SettingsScreens() { AppLocale::apply(*QCoreApplication::instance()); }
    ~SettingsScreens() override
    {
        QLocale::setDefault(m_saved);
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

private:
    const QLocale m_saved;
};

TEST_F(SettingsScreens, RenderEachPane)
{
    const ScreensDir out;
    const auto save = [&](QWidget& w, const QString& name) {
        const QString path = out.png(name);
        ASSERT_TRUE(grab(w).save(path)) << path.toStdString();
    };

    fixture.storeSignedInState();
    fixture.defaults().setInteger(QStringLiteral("localSpeedLimitBps"), 1310720);
    mainWindow.resize(900, 640);
    mainWindow.show();
    SettingsWindow& w = open(true, &mainWindow);
    w.resize(760, 600);
    ASSERT_TRUE(waitUntil([&] { return fixture.model().lastProfileSyncedAt().has_value(); }));

    const QList<std::pair<SettingsSection, QString>> panes{{SettingsSection::account, "settings-account"},
                                                           {SettingsSection::general, "settings-general"},
                                                           {SettingsSection::upload, "settings-upload"},
                                                           {SettingsSection::sync, "settings-sync"}};
    for (const auto& [section, name] : panes) {
        w.setSection(section);
        save(w, name);
    }
    // The last sync's date reads in Chinese, as in the client, not "13 Dec 2026".
    const QString synced = SyncPane::syncTimeText(*fixture.model().lastProfileSyncedAt());
    EXPECT_TRUE(std::none_of(synced.begin(), synced.end(), [](QChar c) { return c.isLetter(); }))
        << synced.toStdString();
    EXPECT_TRUE(shownTexts(w).contains(synced));

    // The sync pane after a probe, scrolled to the report, light and dark.
    LinkProbeReport report = sampleReport();
    w.syncPane().reportBlock()->show();
    w.syncPane().reportBlock()->setReport(report);
    w.syncPane().reportBlock()->ticketToggle()->click();
    w.setSection(SettingsSection::sync);
    w.resize(760, 1000);
    auto* scroll = w.findChild<QScrollArea*>(QStringLiteral("settingsScroll.sync"));
    QTest::qWait(50);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    save(w, QStringLiteral("settings-sync-report"));

    // A dark desktop: the palette is the application's from the start.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    SettingsWindow& dark = open(true, &mainWindow);
    dark.resize(760, 1000);
    ASSERT_TRUE(waitUntil([&] { return fixture.model().lastProfileSyncedAt().has_value(); }));
    dark.setSection(SettingsSection::sync);
    dark.syncPane().reportBlock()->show();
    dark.syncPane().reportBlock()->setReport(report);
    auto* darkScroll = dark.findChild<QScrollArea*>(QStringLiteral("settingsScroll.sync"));
    QTest::qWait(50);
    darkScroll->verticalScrollBar()->setValue(darkScroll->verticalScrollBar()->maximum());
    save(dark, QStringLiteral("settings-sync-report-dark"));
    dark.setSection(SettingsSection::general);
    dark.resize(760, 600);
    save(dark, QStringLiteral("settings-general-dark"));
    closeWindow();
    QApplication::setPalette(light);

    // The window of its own, signed out, with a long address.
    closeWindow();
    await(fixture.model().logout());
    SettingsWindow& own = open(false);
    own.accountPane().apiField()->setText(
        QStringLiteral("https://control-plane.media-platform.example.com/some/very/long/prefix/for/the/api"));
    save(own, QStringLiteral("settings-window-signed-out"));
}

// Each pane at three desktop font sizes, light and dark (the palette the application's from the
// start, as on a dark desktop): every text keeps its whole height and no two overlap.
TEST_F(SettingsScreens, RenderEachPaneAtThreeFontSizes)
{
    const ScreensDir out;
    fixture.storeSignedInState();
    mainWindow.resize(900, 640);
    mainWindow.show();
    const QPalette light = QApplication::palette();
    const QList<std::pair<SettingsSection, QString>> panes{{SettingsSection::account, "settings-account"},
                                                           {SettingsSection::general, "settings-general"},
                                                           {SettingsSection::upload, "settings-upload"},
                                                           {SettingsSection::sync, "settings-sync"}};
    for (const FontScale& scale : fontScales) {
        const LargerFont larger(scale);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : light);
            SettingsWindow& w = open(true, &mainWindow);
            w.resize(760, 600);
            ASSERT_TRUE(waitUntil([&] { return fixture.model().lastProfileSyncedAt().has_value(); }));
            w.syncPane().reportBlock()->show();
            w.syncPane().reportBlock()->setReport(sampleReport());
            for (const auto& [section, pane] : panes) {
                w.setSection(section);
                const QString name = fontScaleShot(pane, scale, dark);
                const QImage image = grab(w);
                if (keepsFontScaleShot(scale, dark)) {
                    EXPECT_TRUE(image.save(out.png(name))) << name.toStdString();
                }
                EXPECT_EQ(labelFaults(w), QStringList()) << name.toStdString();
            }
            closeWindow();
        }
    }
    QApplication::setPalette(light);
}

} // namespace
} // namespace quillmer::test
