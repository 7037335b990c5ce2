// Privacy mode over a task's log as the client really writes it: a video in a sub-folder of its
// sync folder, uploaded with its cover against the simulator and its cover replaced, leaves
// session, cover and cover-replacement lines whose parameters and curl replays name the video,
// its title, its directories and the covers (plain, JSON-escaped, shell-quoted, percent-encoded).
// With privacy mode on none of it shows in a row, its accessible text or any copy.

#include "panelFixture.h"

#include "support/awaitTask.h"
#include "support/testData.h"
#include "ui/kit/shellSettings.h"
#include "ui/tasks/taskDetailView.h"
#include "ui/tasks/taskLogDelegate.h"
#include "ui/tasks/taskLogView.h"
#include "upload/parallelUploadEngine.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace quillmer {
namespace {

using test::PanelFixture;

// The video's name, its title (the name without its extension), the sub-folder, the folder's
// name ("节目", see PanelFixture) and the chosen cover's name.
const QStringList secrets{QStringLiteral("机密旅程.mp4"), QStringLiteral("机密旅程"), QStringLiteral("机密目录"),
                          QStringLiteral("节目"), QStringLiteral("新封面图")};

// Each secret as written plainly and percent-encoded (as a request header carries a name).
QStringList secretForms()
{
    QStringList forms;
    for (const QString& secret : secrets)
        forms << secret << QString::fromLatin1(QUrl::toPercentEncoding(secret));
    return forms;
}

void setPrivacy(AppModel& model, bool on)
{
    ShellSettings::setPrivacyMode(model.defaults(), on);
    model.announceSettingsChanged();
}

// Everything the log section shows or copies, one text per surface: each row's line and its
// accessible text, and what each copy puts on the clipboard (each item of the row's menu, Ctrl+C
// on the row, the row's "复制 curl" button and "复制日志").
QStringList logSurfaces(TaskDetailView& view)
{
    auto* list = view.findChild<TaskLogView*>(QStringLiteral("taskLogList"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        texts << index.data().toString() << index.data(Qt::AccessibleTextRole).toString();
        const std::unique_ptr<QMenu> menu(list->buildContextMenu(row, nullptr));
        for (QAction* action : menu->actions()) {
            action->trigger();
            texts << clipboard->text();
        }
        list->setCurrentIndex(index);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        texts << clipboard->text();
        list->scrollTo(index);
        const QRect button = static_cast<TaskLogDelegate*>(list->itemDelegate())
                                 ->curlButtonRect(index, list->visualRect(index));
        if (!button.isEmpty()) {
            clipboard->clear();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
            texts << clipboard->text();
        }
    }
    view.findChild<QPushButton*>(QStringLiteral("copyLogButton"))->click();
    texts << clipboard->text();
    return texts;
}

// The row of the first entry whose message starts with `message`.
QString rowOf(const QStringList& texts, const QString& message)
{
    for (const QString& text : texts) {
        if (text.contains(u"http_call " + message))
            return text;
    }
    return {};
}

TEST(PrivacyLog, NoLogSurfaceNamesTheTasksFilesInPrivacyMode)
{
    PanelFixture f;
    SyncTask task;
    task.id = QUuid::createUuid();
    task.folderId = f.folder.id;
    task.localPath = f.app.writeFile(QStringLiteral("节目/机密目录/机密旅程.mp4"), 200 * 1024, 5);
    task.fileName = QStringLiteral("机密旅程.mp4");
    task.sizeBytes = 200 * 1024;
    task.coverLocalPath = f.app.writeFile(QStringLiteral("节目/机密目录/机密旅程.jpg"), 3000, 6);
    task.coverFileName = QStringLiteral("机密旅程.jpg");
    task.coverSizeBytes = 3000;
    task.coverStatus = CoverAssetStatus::pending;
    f.app.plane->addAsset(
        test::sha256sum(task.localPath),
        QJsonObject{{QStringLiteral("asset"),
                     QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("asset_no"), QStringLiteral("A-7")}}},
                    {QStringLiteral("distribute"),
                     QJsonArray{QJsonObject{{QStringLiteral("consumer_code"), QStringLiteral("douyin")}}}}});
    AppModel& model = f.start({task}, true);
    model.kickEngine();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const SyncTask* t = model.task(task.id);
            return t->status == SyncTaskStatus::success && t->coverStatus == CoverAssetStatus::success
                && !model.uploadEngine()->isRunning();
        },
        60000))
        << rawValue(model.task(task.id)->status).toStdString();
    const QString chosen = f.app.writeFile(QStringLiteral("别处/新封面图.jpg"), 5000, 8);
    ASSERT_EQ(test::await(model.replaceCover(task.id, chosen)), std::nullopt);

    setPrivacy(model, true);
    TaskDetailView view(model, task.id);
    view.resize(720, 960);
    view.show();
    const QStringList masked = logSurfaces(view);
    for (const QString& text : masked) {
        for (const QString& form : secretForms())
            EXPECT_FALSE(text.contains(form)) << form.toStdString() << " in " << text.toStdString();
    }
    // The lines are there, their names masked: the session's title and path below the folder,
    // the node's cover header and the centre's percent-encoded one.
    const QString bullets = QStringLiteral("••••••••");
    const QString session = rowOf(masked, QStringLiteral("POST /v1/mac-inbox/sessions"));
    EXPECT_TRUE(session.contains(QStringLiteral("\"relative_path\":\"%1/%1.mp4\"").arg(bullets)))
        << session.toStdString();
    EXPECT_TRUE(session.contains(QStringLiteral("\"title\":\"%1\"").arg(bullets))) << session.toStdString();
    const QString node = rowOf(masked, QStringLiteral("PUT /materials/"));
    EXPECT_TRUE(node.contains(QStringLiteral("X-Cover-File-Name: %1.jpg").arg(bullets))) << node.toStdString();
    const QString centre = rowOf(masked, QStringLiteral("POST mac-sync/cover-replace"));
    EXPECT_TRUE(centre.contains(QStringLiteral("X-File-Name: %1.jpg").arg(bullets))) << centre.toStdString();

    // Privacy mode off: the same lines name them as the client wrote them.
    setPrivacy(model, false);
    const QStringList plain = logSurfaces(view);
    EXPECT_EQ(plain.size(), masked.size());
    EXPECT_TRUE(rowOf(plain, QStringLiteral("POST /v1/mac-inbox/sessions"))
                    .contains(QStringLiteral("\"relative_path\":\"机密目录\\/机密旅程.mp4\"")));
    EXPECT_TRUE(
        rowOf(plain, QStringLiteral("POST /v1/mac-inbox/sessions")).contains(QStringLiteral("\"title\":\"机密旅程\"")));
    EXPECT_TRUE(rowOf(plain, QStringLiteral("POST mac-sync/cover-replace"))
                    .contains(QStringLiteral("X-File-Name: ")
                              + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("机密旅程")))
                              + QStringLiteral(".jpg")));
    EXPECT_EQ(plain.last(), AppModel::formattedTaskLogText(*model.task(task.id)));
}

} // namespace
} // namespace quillmer
