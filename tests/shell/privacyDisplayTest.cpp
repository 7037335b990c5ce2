#include "shellFixture.h"

#include "support/awaitTask.h"

#include "model/syncFolder.h"
#include "model/syncTask.h"
#include "platform/defaults.h"
#include "support/shownTexts.h"
#include "system/maskedText.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/shellSettings.h"
#include "ui/kit/uiStyle.h"

#include <QDir>
#include <QEnterEvent>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quillmer::test {
namespace {

const QString dots = QString(8, QChar(0x2022));

TEST(PrivacyDisplayTest, FileNamesKeepOnlyTheirExtension)
{
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("clip.mp4"), dots + QStringLiteral(".mp4")},
        {QStringLiteral("EP01.MOV"), dots + QStringLiteral(".MOV")},
        {QStringLiteral("archive.tar.gz"), dots + QStringLiteral(".gz")},
        {QStringLiteral("a.b.mp4"), dots + QStringLiteral(".mp4")},
        {QStringLiteral("video.longextension"), dots + QStringLiteral(".longextension")},
        {QStringLiteral("notes"), dots},
        {QStringLiteral(".hidden"), dots},
        {QStringLiteral("name."), dots},
        {QString(), dots},
        {QStringLiteral("folder.old/file"), dots},
        {QStringLiteral("第一集.mkv"), dots + QStringLiteral(".mkv")},
    };
    for (const auto& [name, masked] : cases)
        EXPECT_EQ(PrivacyDisplay::placeholderFileName(name), masked) << name.toStdString();
}

TEST(PrivacyDisplayTest, PathsAreMaskedOnlyInPrivacyMode)
{
    TempDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    for (const QString& path : {QStringLiteral("relative/ep01.mp4"), QString(), QStringLiteral("/Movies/ep01.mp4")})
        EXPECT_EQ(PrivacyDisplay::placeholderPath(path, defaults), path);

    // Every component is the user's: the directories are masked as well as the name.
    ShellSettings::setPrivacyMode(defaults, true);
    const QString masked = dots + u'/';
    EXPECT_EQ(PrivacyDisplay::placeholderPath(QStringLiteral("/Users/a/Movies/ep01.mp4"), defaults),
              u'/' + masked + masked + masked + dots + QStringLiteral(".mp4"));
    EXPECT_EQ(PrivacyDisplay::placeholderPath(QStringLiteral("/Users/a/Movies/"), defaults),
              u'/' + masked + masked + dots);
    EXPECT_EQ(PrivacyDisplay::placeholderPath(QStringLiteral("rel/ep.mp4"), defaults),
              PrivacyDisplay::placeholderPath(QDir::currentPath() + QStringLiteral("/rel/ep.mp4"), defaults));
    EXPECT_TRUE(PrivacyDisplay::placeholderPath(QStringLiteral("rel/ep.mp4"), defaults)
                    .endsWith(masked + dots + QStringLiteral(".mp4")));

    // A caller that read the setting itself: the same masks, a path kept as written.
    EXPECT_EQ(PrivacyDisplay::shownName(QStringLiteral("ep01.mp4"), true), dots + QStringLiteral(".mp4"));
    EXPECT_EQ(PrivacyDisplay::shownName(QStringLiteral("ep01.mp4"), false), QStringLiteral("ep01.mp4"));
    EXPECT_EQ(PrivacyDisplay::shownPath(QStringLiteral("~/Movies/"), true), QStringLiteral("~/") + dots);
    EXPECT_EQ(PrivacyDisplay::shownPath(QStringLiteral("~/节目/第一季/ep.mp4"), true),
              QStringLiteral("~/") + masked + masked + dots + QStringLiteral(".mp4"));
    EXPECT_EQ(PrivacyDisplay::shownPath(QStringLiteral("s1/s2"), true), masked + dots);
    EXPECT_EQ(PrivacyDisplay::shownPath(QStringLiteral("/a/ep.mp4"), false), QStringLiteral("/a/ep.mp4"));
}

// Free texts (errors from the engine and the file system, log lines) name files in many ways; each
// way is masked, and the rest of the text stays.
TEST(PrivacyDisplayTest, TextsAreMaskedWhereverTheyNameAFile)
{
    const QString dir = dots + u'/';
    const QStringList names{QStringLiteral("/home/u/节目/第一季/ep01.mp4"), QStringLiteral("ep01.mp4"),
                            QStringLiteral("/home/u/节目"), QStringLiteral("节目")};
    struct Case {
        QString text;
        QString masked;
    };
    const QList<Case> cases{
        {QStringLiteral("无法读取文件“/home/u/节目/第一季/ep01.mp4”：权限不够"),
         QStringLiteral("无法读取文件“/") + dir + dir + dir + dir + dots + QStringLiteral(".mp4”：权限不够")},
        {QStringLiteral("文件 ep01.mp4 已存在"), QStringLiteral("文件 ") + dots + QStringLiteral(".mp4 已存在")},
        {QStringLiteral("rsync: change_dir \"/home/u/节目/第一季\" failed"),
         QStringLiteral("rsync: change_dir \"/") + dir + dir + dir + dots + QStringLiteral("\" failed")},
        {QStringLiteral("目录 节目 不可写"), QStringLiteral("目录 ") + dots + QStringLiteral(" 不可写")},
        {QStringLiteral("节点拒绝：配额已满"), QStringLiteral("节点拒绝：配额已满")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivacyDisplay::maskedIn(c.text, names), c.masked) << c.text.toStdString();
    // A name that holds a shorter one is masked whole; nothing is masked outside privacy mode.
    EXPECT_EQ(PrivacyDisplay::maskedIn(QStringLiteral("ep01.mp4.part"),
                                       {QStringLiteral("ep01.mp4"), QStringLiteral("ep01.mp4.part")}),
              dots + QStringLiteral(".part"));
    EXPECT_EQ(PrivacyDisplay::shownText(cases[0].text, names, false), cases[0].text);
    // A task names its video, its cover and its folder.
    SyncTask task;
    task.folderId = QUuid::createUuid();
    task.fileName = QStringLiteral("ep01.mp4");
    task.localPath = QStringLiteral("/home/u/节目/第一季/ep01.mp4");
    task.coverFileName = QStringLiteral("ep01.jpg");
    SyncFolder folder;
    folder.id = task.folderId;
    folder.name = QStringLiteral("节目");
    folder.pathDisplay = QStringLiteral("/home/u/节目");
    const QString masked = PrivacyDisplay::maskedIn(QStringLiteral("ep01.jpg 与 ep01.mp4 在 节目 中"),
                                                    PrivacyDisplay::namesOf(task, {folder}));
    EXPECT_FALSE(masked.contains(QStringLiteral("ep01"))) << masked.toStdString();
    EXPECT_FALSE(masked.contains(QStringLiteral("节目"))) << masked.toStdString();
    // A session names the video by its title and its path below the folder, and the folder by
    // its directory's name: each directory below the folder is masked, the ones above it stay.
    const QString session = QStringLiteral(
        "{\"file_name\":\"ep01.mp4\",\"meta\":{\"relative_path\":\"第一季\\/ep01.mp4\",\"sync_folder_name\":\"节目\","
        "\"title\":\"ep01\"}} 第一季 u");
    EXPECT_EQ(PrivacyDisplay::maskedIn(session, PrivacyDisplay::namesOf(task, {folder})),
              QStringLiteral("{\"file_name\":\"") + dots + QStringLiteral(".mp4\",\"meta\":{\"relative_path\":\"")
                  + dots + u'/' + dots + QStringLiteral(".mp4\",\"sync_folder_name\":\"") + dots
                  + QStringLiteral("\",\"title\":\"") + dots + QStringLiteral("\"}} ") + dots + QStringLiteral(" u"));
}

// A name is masked where it stands as a name or a path part, not inside other words: a folder
// named "a" or "2024" leaves the rest of a log line readable. The forms a log line writes names
// in (quoted for a shell, escaped in JSON) are masked too.
TEST(PrivacyDisplayTest, OnlyWholeNamesAreMasked)
{
    const QString dir = dots + u'/';
    struct Case {
        QStringList names;
        QString text;
        QString masked;
    };
    const QList<Case> cases{
        {{QStringLiteral("/srv/a")},
         QStringLiteral("data a 读取 a/b 失败，has a"),
         QStringLiteral("data ") + dots + QStringLiteral(" 读取 ") + dots + QStringLiteral("/b 失败，has ") + dots},
        {{QStringLiteral("/srv/2024")},
         QStringLiteral("2024-01-02 took 20241 ms in 2024"),
         QStringLiteral("2024-01-02 took 20241 ms in ") + dots},
        {{QStringLiteral("/srv/2024")},
         QStringLiteral("rsync \"/srv/2024/ep.mp4\" x2024"),
         QStringLiteral("rsync \"/") + dir + dir + QStringLiteral("ep.mp4\" x2024")},
        // Chinese runs names into the sentence: the name is masked between Chinese characters.
        {{QStringLiteral("/srv/节目")},
         QStringLiteral("目录节目不可写"),
         QStringLiteral("目录") + dots + QStringLiteral("不可写")},
        // The curl replay quotes "'" for the shell; its JSON writes "/" as "\/".
        {{QStringLiteral("/srv/Tom's/ep 1.mp4")},
         QStringLiteral("curl -F 'file=@/srv/Tom'\\''s/ep 1.mp4' -d '{\"name\":\"ep 1.mp4\"}'"),
         QStringLiteral("curl -F 'file=@/") + dir + dir + dots + QStringLiteral(".mp4' -d '{\"name\":\"") + dots
             + QStringLiteral(".mp4\"}'")},
        {{QStringLiteral("/srv/节目/ep01.mp4")},
         QStringLiteral("{\"path\":\"\\/srv\\/节目\\/ep01.mp4\"}"),
         QStringLiteral("{\"path\":\"/") + dir + dir + dots + QStringLiteral(".mp4\"}")},
        {{QStringLiteral("/srv/Tom's/ep.mp4")},
         QStringLiteral("--data '{\"path\":\"\\/srv\\/Tom'\\''s\\/ep.mp4\"}'"),
         QStringLiteral("--data '{\"path\":\"/") + dir + dir + dots + QStringLiteral(".mp4\"}'")},
        // A request header carries a name percent-encoded; a title (the name without its
        // extension) shows as the bullets alone, also where a dot is part of it, and an encoded
        // title before another extension (an earlier cover's) stands on its own as the plain one.
        {{QStringLiteral("/srv/节目/机密 1.jpg")},
         QStringLiteral("-H 'X-File-Name: %E6%9C%BA%E5%AF%86%201.jpg' file=机密 1.jpg"),
         QStringLiteral("-H 'X-File-Name: ") + dots + QStringLiteral(".jpg' file=") + dots + QStringLiteral(".jpg")},
        {{QStringLiteral("/srv/Ep.01.mp4"), QStringLiteral("Ep.01")},
         QStringLiteral("{\"title\":\"Ep.01\"} Ep.01.mp4 Ep.01.jpg Ep.011"),
         QStringLiteral("{\"title\":\"") + dots + QStringLiteral("\"} ") + dots + QStringLiteral(".mp4 ") + dots
             + QStringLiteral(".jpg Ep.011")},
        {{QStringLiteral("/srv/机密.mp4"), QStringLiteral("机密")},
         QStringLiteral("X-File-Name: %E6%9C%BA%E5%AF%86.jpg"),
         QStringLiteral("X-File-Name: ") + dots + QStringLiteral(".jpg")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivacyDisplay::maskedIn(c.text, c.names), c.masked) << c.text.toStdString();
}

// A folder's name is the user's whole: a dot in it starts no extension, wherever it is written
// alone or as a path's last directory.
TEST(PrivacyDisplayTest, FolderNamesAreMaskedWhole)
{
    EXPECT_EQ(PrivacyDisplay::placeholderFolderName(QStringLiteral("Dr. Who Family Trip")), dots);
    const QStringList names{QStringLiteral("/m/Dr. Who Family Trip/"), QStringLiteral("Dr. Who Family Trip/"),
                            QStringLiteral("/m/Dr. Who Family Trip/Vol. 2 Secret/ep.mp4")};
    EXPECT_EQ(PrivacyDisplay::maskedIn(
                  QStringLiteral("目录 Dr. Who Family Trip 与 /m/Dr. Who Family Trip/Vol. 2 Secret 不可写"), names),
              QStringLiteral("目录 ") + dots + QStringLiteral(" 与 /") + dots + u'/' + dots + u'/' + dots
                  + QStringLiteral(" 不可写"));
    // A folder's name or path given as one (a listing's error, a series title) is masked whole.
    EXPECT_EQ(PrivacyDisplay::maskedIn(QStringLiteral("无法读取 Vol. 2 Secret"),
                                       {PrivacyDisplay::asFolder(QStringLiteral("Vol. 2 Secret"))}),
              QStringLiteral("无法读取 ") + dots);
    EXPECT_EQ(PrivacyDisplay::asFolder(QString()), QString());
    // A task gives its folder's name, its series' title and the directories on the way as folders'.
    SyncTask task;
    task.folderId = QUuid::createUuid();
    task.fileName = QStringLiteral("ep.mp4");
    task.localPath = QStringLiteral("/m/Dr. Who Family Trip/Vol. 2 Secret/ep.mp4");
    SyncFolder folder;
    folder.id = task.folderId;
    folder.name = QStringLiteral("Dr. Who Family Trip");
    folder.pathDisplay = QStringLiteral("/m/Dr. Who Family Trip");
    folder.isDramaSeries = true;
    const QString masked = PrivacyDisplay::maskedIn(
        QStringLiteral("{\"series_title\":\"Dr. Who Family Trip\"} Vol. 2 Secret"),
        PrivacyDisplay::namesOf(task, {folder}));
    EXPECT_EQ(masked, QStringLiteral("{\"series_title\":\"") + dots + QStringLiteral("\"} ") + dots);
}

// A line that keeps the names it was written with masks exactly those, where it wrote them, and
// nothing else: a short title leaves the line's numbers alone.
TEST(PrivacyDisplayTest, WrittenNamesAreMaskedWhereTheyWereWritten)
{
    using Kind = WrittenName::Kind;
    struct Case {
        QList<WrittenName> names;
        QString text;
        QString masked;
    };
    const QList<Case> cases{
        {{{QStringLiteral("title"), QStringLiteral("1"), Kind::folder},
          {QStringLiteral("file_name"), QStringLiteral("1.mp4"), Kind::file}},
         QStringLiteral("file_name=1.mp4 parallel=1 --data-raw '{\"drama\":\"1\",\"file_name\":\"1.mp4\","
                        "\"meta\":{\"title\":\"1\"},\"parallel\":1}' HTTP/1.1"),
         QStringLiteral("file_name=") + dots
             + QStringLiteral(".mp4 parallel=1 --data-raw '{\"drama\":\"1\",\"file_name\":\"") + dots
             + QStringLiteral(".mp4\",\"meta\":{\"title\":\"") + dots
             + QStringLiteral("\"},\"parallel\":1}' HTTP/1.1")},
        // A dotted folder's name whole; a path below the folder with each directory whole; JSON
        // writes "/" as "\/" and a shell quotes "'".
        {{{QStringLiteral("series_title"), QStringLiteral("Dr. Who's Trip"), Kind::folder},
          {QStringLiteral("relative_path"), QStringLiteral("Vol. 2/ep.mp4"), Kind::filePath}},
         QStringLiteral("'{\"relative_path\":\"Vol. 2\\/ep.mp4\",\"series_title\":\"Dr. Who'\\''s Trip\"}'"),
         QStringLiteral("'{\"relative_path\":\"") + dots + u'/' + dots + QStringLiteral(".mp4\",\"series_title\":\"")
             + dots + QStringLiteral("\"}'")},
        // A header carries the name percent-encoded, the parameter line as it is; a parameter
        // whose name only ends in the field's is another one.
        {{{QStringLiteral("X-File-Name"), QStringLiteral("机密 1.jpg"), Kind::file}},
         QStringLiteral(
             "-H 'X-File-Name: %E6%9C%BA%E5%AF%86%201.jpg' X-File-Name=机密 1.jpg Old-X-File-Name=机密 1.jpg"),
         QStringLiteral("-H 'X-File-Name: ") + dots + QStringLiteral(".jpg' X-File-Name=") + dots
             + QStringLiteral(".jpg Old-X-File-Name=机密 1.jpg")},
        // A JSON writer escapes a control character by its short form or as "\u" and hex digits.
        {{{QStringLiteral("title"), QStringLiteral("a\tb\x1f"), Kind::folder}},
         QStringLiteral("{\"title\":\"a\\tb\\u001f\"} {\"title\":\"a\\u0009b\\u001F\"}"),
         QStringLiteral("{\"title\":\"") + dots + QStringLiteral("\"} {\"title\":\"") + dots + QStringLiteral("\"}")},
        // A message's argument stands anywhere in the message, as a name of its own.
        {{{QString(), QStringLiteral("/m/上传/1.mp4"), Kind::filePath},
          {QString(), QStringLiteral("1.mp4"), Kind::file},
          {QString(), QStringLiteral("/m/上传"), Kind::folderPath}},
         QStringLiteral("无法读取 /m/上传/1.mp4：分片上传失败 HTTP/1.1 21.mp4 1.mp4"),
         QStringLiteral("无法读取 /") + dots + u'/' + dots + u'/' + dots
             + QStringLiteral(".mp4：分片上传失败 HTTP/1.1 21.mp4 ") + dots + QStringLiteral(".mp4")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskedWritten(c.text, c.names), c.masked) << c.text.toStdString();
}

class PrivacyViewTest : public ShellTest {};

TEST_F(PrivacyViewTest, ANameIsMaskedUntilHoveredAndFollowsTheSetting)
{
    AppModel& model = fixture.makeModel();
    const QString name = QStringLiteral("<b>秘密</b>.mp4");
    PrivacyRedactedName label(model, name);
    EXPECT_EQ(label.text(), name);
    EXPECT_TRUE(label.toolTip().isEmpty());

    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    EXPECT_EQ(label.text(), dots + QStringLiteral(".mp4"));
    // The real name is the tooltip (plain text); the accessible name and description keep it.
    EXPECT_EQ(label.toolTip(), UiStyle::plainToolTip(name));
    EXPECT_EQ(label.accessibleName(), dots + QStringLiteral(".mp4"));
    EXPECT_EQ(label.accessibleDescription(), dots + QStringLiteral(".mp4"));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.text(), name);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.text(), dots + QStringLiteral(".mp4"));
}

// A list delegate that paints names as every painted list does, through the painter helper.
class NameDelegate : public QStyledItemDelegate {
public:
    NameDelegate(const PrivacySource& privacy, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_privacy(privacy)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter,
                    PrivacyPaint::name(m_privacy, index.data(Qt::UserRole).toString()).text);
    }

private:
    const PrivacySource& m_privacy;
};

// A screen built from the masking label and the painter helper, with no privacy handling of its
// own (no flag, no setter, no settings hook), masks every name and path the moment the setting
// is switched on while it is open, keeps the real ones as tooltips, and shows them again when it
// is switched off.
TEST_F(PrivacyViewTest, AScreenWithoutPrivacyCodeOfItsOwnFollowsTheSetting)
{
    AppModel& model = fixture.makeModel();
    const PrivacySource& privacy = PrivacySource::of(model);
    const QStringList secrets{QStringLiteral("机密旅程"), QStringLiteral("机密目录"), QStringLiteral("机密封面")};

    QWidget screen;
    auto* column = new QVBoxLayout(&screen);
    column->addWidget(new PrivacyRedactedName(model, QStringLiteral("机密旅程.mp4"), 2, &screen));
    auto* path = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::path, &screen);
    path->setName(QStringLiteral("/home/user/机密目录/机密旅程.mp4"));
    column->addWidget(path);
    auto* list = new QListWidget(&screen);
    // A view does not own its delegate.
    list->setItemDelegate(new NameDelegate(privacy, list));
    auto* item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, QStringLiteral("机密封面.jpg"));
    column->addWidget(list);
    screen.resize(420, 240);
    screen.show();
    for (const QString& secret : secrets)
        EXPECT_FALSE(test::textsHolding(screen, {secret}).isEmpty()) << secret.toStdString();

    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    EXPECT_EQ(test::textsHolding(screen, secrets).join(u'|'), QString());
    // Pointing shows them: the labels' tooltips, and the tooltip the painter gives the list.
    EXPECT_FALSE(test::toolTipsHolding(screen, QStringLiteral("机密旅程")).isEmpty());
    EXPECT_FALSE(test::toolTipsHolding(screen, QStringLiteral("机密目录")).isEmpty());
    EXPECT_TRUE(
        PrivacyPaint::name(privacy, QStringLiteral("机密封面.jpg")).toolTip.contains(QStringLiteral("机密封面")));

    ShellSettings::setPrivacyMode(model.defaults(), false);
    model.announceSettingsChanged();
    EXPECT_FALSE(test::textsHolding(screen, {QStringLiteral("机密封面")}).isEmpty());
    EXPECT_FALSE(test::textsHolding(screen, {QStringLiteral("机密目录")}).isEmpty());
}

TEST(PrivacyThumbTest, PartsScaleWithTheTileAndTheBadgeIsForVideosOnly)
{
    EXPECT_DOUBLE_EQ(PrivacyThumbPlaceholder::symbolSize(40), 14);
    EXPECT_DOUBLE_EQ(PrivacyThumbPlaceholder::badgeDiameter(40), 18);
    EXPECT_DOUBLE_EQ(PrivacyThumbPlaceholder::playSymbolSize(40), 7);
    EXPECT_DOUBLE_EQ(PrivacyThumbPlaceholder::symbolSize(200), 56);
    EXPECT_DOUBLE_EQ(PrivacyThumbPlaceholder::badgeDiameter(200), 72);
    EXPECT_DOUBLE_EQ(PrivacyThumbPlaceholder::playSymbolSize(200), 28);

    PrivacyThumbPlaceholder photo(40, false, true);
    EXPECT_FALSE(photo.drawsPlayBadge());
    EXPECT_EQ(photo.toolTip(), QStringLiteral("脱敏模式：不显示图片"));
    PrivacyThumbPlaceholder video(40, true, true);
    EXPECT_TRUE(video.drawsPlayBadge());
    EXPECT_EQ(video.toolTip(), QStringLiteral("脱敏模式：点击可播放"));
}

} // namespace
} // namespace quillmer::test
