#include "shellFixture.h"

#include "support/awaitTask.h"

#include "platform/defaults.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacyThumbPlaceholder.h"
#include "ui/kit/shellSettings.h"

#include <QDir>
#include <QEnterEvent>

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

    ShellSettings::setPrivacyMode(defaults, true);
    EXPECT_EQ(PrivacyDisplay::placeholderPath(QStringLiteral("/Users/a/Movies/ep01.mp4"), defaults),
              QStringLiteral("/Users/a/Movies/") + dots + QStringLiteral(".mp4"));
    EXPECT_EQ(PrivacyDisplay::placeholderPath(QStringLiteral("/Users/a/Movies/"), defaults),
              QStringLiteral("/Users/a/") + dots);
    EXPECT_EQ(PrivacyDisplay::placeholderPath(QStringLiteral("rel/ep.mp4"), defaults),
              QDir::currentPath() + QStringLiteral("/rel/") + dots + QStringLiteral(".mp4"));

    // A caller that read the setting itself: the same masks, a path kept as written.
    EXPECT_EQ(PrivacyDisplay::shownName(QStringLiteral("ep01.mp4"), true), dots + QStringLiteral(".mp4"));
    EXPECT_EQ(PrivacyDisplay::shownName(QStringLiteral("ep01.mp4"), false), QStringLiteral("ep01.mp4"));
    EXPECT_EQ(PrivacyDisplay::shownPath(QStringLiteral("~/Movies/"), true), QStringLiteral("~/") + dots);
    EXPECT_EQ(PrivacyDisplay::shownPath(QStringLiteral("/a/ep.mp4"), false), QStringLiteral("/a/ep.mp4"));
}

class PrivacyViewTest : public ShellTest {};

TEST_F(PrivacyViewTest, ANameIsMaskedUntilHoveredAndFollowsTheSetting)
{
    AppModel& model = fixture.makeModel();
    const QString name = QStringLiteral("<b>秘密</b>.mp4");
    PrivacyRedactedName label(model, name);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), name);
    EXPECT_TRUE(label.toolTip().isEmpty());

    ShellSettings::setPrivacyMode(model.defaults(), true);
    model.announceSettingsChanged();
    EXPECT_EQ(label.text(), dots + QStringLiteral(".mp4"));
    // Neither the tooltip nor the accessible name gives the name away.
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_EQ(label.accessibleName(), dots + QStringLiteral(".mp4"));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.text(), name);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.text(), dots + QStringLiteral(".mp4"));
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
