// The settings panes' pure rules: byte rates, the speed field, the captions, the sync pane's rows
// and states, and the report block's pieces.
#include "shell/settings/accountPane.h"
#include "shell/settings/generalPane.h"
#include "shell/settings/linkProbeReportBlock.h"
#include "shell/settings/syncPane.h"
#include "shell/settings/uploadLimitText.h"
#include "support/darkPalette.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStyle>

#include <gtest/gtest.h>

#include <limits>

namespace quillmer {
namespace {

// A profile in which only the two limits vary; an empty optional stands for a profile that does
// not name that limit, which is not the same as 0.
SyncProfile profileWith(std::optional<qint64> concurrency, std::optional<qint64> rate)
{
    SyncProfile p;
    p.account.username = QStringLiteral("demo");
    p.upload.incoming_rel_path = QStringLiteral("incoming/long");
    p.upload.max_concurrency = concurrency;
    p.upload.rate_limit_bps = rate;
    return p;
}

// Three ranges: below 1048576 whole KB, cut and not rounded (1048575 / 1024 = 1023.99 gives 1023);
// from there one decimal; from 10485760 whole MB. The range is chosen by the byte value and not by
// the rounded text, so 10485759 still reads "10.0". Negative rates fall into the KB range.
TEST(UploadLimitText, FormatsByteRates)
{
    // The ties divide exactly: 1310720 / 1048576 = 1.25 goes to 1.2 and 3932160 gives 3.75, which
    // goes to 3.8. In the same way 10.5 becomes 10 and 12.5 becomes 12. The largest value is just
    // under 8796093022208 MB and rounds up to it.
    const QList<std::pair<qint64, QString>> cases{
        {0, "0 KB/s"},
        {1023, "0 KB/s"},
        {1048575, "1023 KB/s"},
        {1048576, "1.0 MB/s"},
        {1572864, "1.5 MB/s"},
        {10485759, "10.0 MB/s"},
        {10485760, "10 MB/s"},
        {-2048, "-2 KB/s"},
        {std::numeric_limits<qint64>::max(), "8796093022208 MB/s"},
        // Ties round as the C library's printf does (to even on the exact binary value).
        {1310720, "1.2 MB/s"},
        {11010048, "10 MB/s"},
        {3932160, "3.8 MB/s"},
        {13107200, "12 MB/s"}};
    for (const auto& [bps, text] : cases)
        EXPECT_EQ(UploadLimitText::formatBps(bps), text) << bps;
}

// The field shows a short decimal that leads back to the stored bytes, not the exact quotient.
// 314572 bytes are 0.29999924 MB but show as 0.3, because 0.3 * 1048576 = 314572.8 is cut to
// 314572. Likewise 0.000001 gives 1.048576, which is cut to 1.
TEST(UploadLimitText, FieldShowsTheStoredLimitWithoutLosingIt)
{
    const QLocale c = QLocale::c();
    const QList<std::pair<qint64, QString>> shown{{0, "0"},          {1572864, "1.5"}, {314572, "0.3"},
                                                  {1310720, "1.25"}, {41943, "0.04"},  {1, "0.000001"},
                                                  {104857600, "100"}};
    for (const auto& [bps, text] : shown) {
        EXPECT_EQ(UploadLimitText::fieldText(bps, c), text) << bps;
        // What is shown reads back as the same stored value: tabbing through never changes it.
        EXPECT_EQ(UploadLimitText::parseField(text, c), bps) << text.toStdString();
    }
}

// Surrounding blanks are ignored and a negative number becomes 0. Entries that are no finite
// number, or too large, come back empty and not as 0, since 0 is a valid entry that means no
// limit.
TEST(UploadLimitText, FieldEntriesAndRefusals)
{
    const QLocale c = QLocale::c();
    // The upper bound follows from 64 bits: 8796093022207 * 1048576 = 2^63 - 2^20 =
    // 9223372036853727232 fits, while one MB more is 2^63, one above the largest qint64.
    const QList<std::pair<QString, std::optional<qint64>>> cases{
        {"1.5", 1572864},
        {" 0.3 ", 314572},
        {"0", 0},
        {"-5", 0},
        {"2", 2097152},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"1,5x", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        // 2^43 MB/s has no 64-bit byte value; one less still fits.
        {"8796093022208", std::nullopt},
        {"8796093022207", 9223372036853727232LL}};
    for (const auto& [text, stored] : cases)
        EXPECT_EQ(UploadLimitText::parseField(text, c), stored) << text.toStdString();
    // The conversion from a number has no way to refuse, so it clamps: not-a-number and negatives
    // become 0, infinity the largest qint64. parseField() turns "inf" and "nan" away instead.
    EXPECT_EQ(UploadLimitText::speedLimitBps(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(UploadLimitText::speedLimitBps(-1), 0);
    EXPECT_EQ(UploadLimitText::speedLimitBps(std::numeric_limits<double>::infinity()),
              std::numeric_limits<qint64>::max());
    // A locale with a decimal comma reads its own form and the plain one.
    const QLocale german(QLocale::German);
    EXPECT_EQ(UploadLimitText::fieldText(1572864, german), QStringLiteral("1,5"));
    EXPECT_EQ(UploadLimitText::parseField(QStringLiteral("1,5"), german), 1572864);
}

TEST(UploadLimitText, CaptionsNameTheLimitsTheEngineApplies)
{
    // Without a profile, or one naming no concurrency, the engine allows 8 (not 3).
    EXPECT_EQ(UploadLimitText::concurrencyCaption(std::nullopt),
              QStringLiteral("限制同时上传的分片数；不会超过账号上限（当前 8）"));
    EXPECT_EQ(UploadLimitText::concurrencyCaption(profileWith({}, {})),
              QStringLiteral("限制同时上传的分片数；不会超过账号上限（当前 8）"));
    EXPECT_EQ(UploadLimitText::concurrencyCaption(profileWith(3, {})),
              QStringLiteral("限制同时上传的分片数；不会超过账号上限（当前 3）"));
    // A stored 0 is raised to 1, so the account's limit cannot stop uploads altogether; only a
    // missing value gets the default of 8.
    EXPECT_EQ(UploadLimitText::accountConcurrency(profileWith(0, {})), 1);

    // No profile, a rate of 0 and no rate at all mean the same, that the server sets no limit, and
    // share this caption. Only a positive rate is named, written as formatBps() does: 2097152
    // becomes 2.0 MB/s.
    const QString general = QStringLiteral("0 = 不限速。账号若配置了服务端限速，节点仍会强制执行。");
    EXPECT_EQ(UploadLimitText::speedCaption(std::nullopt), general);
    EXPECT_EQ(UploadLimitText::speedCaption(profileWith({}, 0)), general);
    EXPECT_EQ(UploadLimitText::speedCaption(profileWith({}, {})), general);
    EXPECT_EQ(UploadLimitText::speedCaption(profileWith({}, 2097152)),
              QStringLiteral("账号服务端限速 2.0 MB/s（节点强制）；本机限速取两者较小值"));
}

// The comparison covers the order of the rows as well as their texts.
TEST(SyncPaneRules, ProfileRowsForAFullAndAnEmptyProfile)
{
    SyncProfile full = profileWith(6, 1048576);
    full.upload.node_id = QStringLiteral("node-east-1");
    full.upload.category = QStringLiteral("duanshipin");
    full.upload.direct_upload = true;
    // Blanks are not trimmed: a control address of two spaces is not empty, so it still gets its
    // row and is shown as stored.
    full.upload.control_url = QStringLiteral("  ");
    const QList<std::pair<QString, QString>> fullRows{{"默认节点", "node-east-1"},
                                                      {"默认目录", "incoming/long"},
                                                      {"默认分类", "短视频（duanshipin）"},
                                                      {"账号并发上限", "6"},
                                                      {"账号限速", "1.0 MB/s"},
                                                      {"直连", "开启"},
                                                      {"控制面", "  "}};
    EXPECT_EQ(SyncPane::syncProfileRows(full), fullRows);

    // With nothing set, the control row is left out altogether. The other rows stay with their
    // fallbacks: a dash for the node, 8 for the concurrency, but an empty text for the folder.
    SyncProfile empty;
    const QList<std::pair<QString, QString>> emptyRows{
        {"默认节点", "—"},     {"默认目录", ""},     {"默认分类", "长视频（空）"},
        {"账号并发上限", "8"}, {"账号限速", "不限"}, {"直连", "关闭"}};
    EXPECT_EQ(SyncPane::syncProfileRows(empty), emptyRows);

    // A negative rate, an empty control address and an explicit false must read exactly like
    // values that were not set.
    empty.upload.rate_limit_bps = -5;
    empty.upload.control_url = QString();
    empty.upload.direct_upload = false;
    EXPECT_EQ(SyncPane::syncProfileRows(empty), emptyRows);
}

// The order of the questions decides: not selectable wins even over online, then online wins over
// a status of false, then a status of false reads as disabled, and the rest is offline.
TEST(SyncPaneRules, TargetStatesAndProbeControls)
{
    struct Case {
        std::optional<bool> selectable, online, status;
        QString word;
    };
    // The flags are optional, and an empty one is not false: a target with all three unset is
    // offline, neither barred nor disabled. The last case sets both selectable and status to false
    // and shows that selectable is asked first.
    const QList<Case> cases{{false, true, {}, "不可选"}, {{}, true, false, "在线"},   {{}, {}, false, "已停用"},
                            {{}, {}, {}, "离线"},        {true, false, true, "离线"}, {false, {}, false, "不可选"}};
    for (const Case& c : cases) {
        SyncTargetInfo t;
        t.selectable = c.selectable;
        t.online = c.online;
        t.status = c.status;
        EXPECT_EQ(SyncPane::targetStateText(t), c.word);
    }

    const AuthSession session{QStringLiteral("t"), std::nullopt};
    // A probe needs a session and a profile, but the profile may be blank: that it is there is
    // enough.
    EXPECT_TRUE(SyncPane::canProbeLinks(session, SyncProfile()));
    EXPECT_FALSE(SyncPane::canProbeLinks(session, std::nullopt));
    EXPECT_FALSE(SyncPane::canProbeLinks(std::nullopt, SyncProfile()));

    // Only a report marked ok escapes the warning look; a new report is not ok until set, and
    // having no report counts as a warning too.
    LinkProbeReport ok;
    ok.ok = true;
    EXPECT_FALSE(SyncPane::probeStatusIsWarning(ok));
    EXPECT_TRUE(SyncPane::probeStatusIsWarning(LinkProbeReport()));
    EXPECT_TRUE(SyncPane::probeStatusIsWarning(std::nullopt));
}

// The line needs both a transport and an endpoint, so the report is filled step by step, and then
// the transport is taken away again to show that an endpoint alone is not enough either. The
// transport is shown in capitals: quic becomes QUIC.
TEST(LinkProbeBlockRules, UsedTransportAndItemSplit)
{
    LinkProbeReport r;
    EXPECT_EQ(LinkProbeReportBlock::usedTransportText(r), std::nullopt);
    r.selectedTransport = QStringLiteral("quic");
    EXPECT_EQ(LinkProbeReportBlock::usedTransportText(r), std::nullopt);
    r.selectedEndpoint = QStringLiteral("https://n1:8443");
    EXPECT_EQ(LinkProbeReportBlock::usedTransportText(r), QStringLiteral("任务将使用：QUIC · https://n1:8443"));
    r.selectedTransport.reset();
    EXPECT_EQ(LinkProbeReportBlock::usedTransportText(r), std::nullopt);

    // Sets just the kind, which decides the split, and the name, by which the results are told
    // apart.
    const auto item = [](const char* kind, const char* name) {
        LinkProbeItem i;
        i.kind = QString::fromUtf8(kind);
        i.name = QString::fromUtf8(name);
        return i;
    };
    // The kind is compared with its case: "Ticket_Endpoint" is not a ticket endpoint and lands in
    // the main list. Both lists keep the order of the report, although the ticket items are mixed
    // in with the others.
    const QList<LinkProbeItem> items{item("ticket_endpoint", "t1"), item("control", "c"),
                                     item("Ticket_Endpoint", "odd"), item("transport", "quic"),
                                     item("ticket_endpoint", "t2")};
    QStringList main, tickets;
    for (const LinkProbeItem& i : LinkProbeReportBlock::mainProbeItems(items))
        main << i.name;
    for (const LinkProbeItem& i : LinkProbeReportBlock::ticketEndpointItems(items))
        tickets << i.name;
    EXPECT_EQ(main, QStringList({"c", "odd", "quic"}));
    EXPECT_EQ(tickets, QStringList({"t1", "t2"}));
}

// The "选用" badge's fill is the palette's accent at 15 %, taken when it is painted: a palette
// changed after the report was shown (the desktop going dark) recolours it.
TEST(LinkProbeBlockRules, TheSelectedBadgeFollowsThePalette)
{
    LinkProbeReport report;
    LinkProbeItem item;
    item.kind = QStringLiteral("transport");
    item.name = QStringLiteral("quic");
    item.endpoint = QStringLiteral("https://n1:8443");
    item.ok = true;
    // The badge looked up below belongs to the selected item.
    item.selected = true;
    report.items = {item};
    LinkProbeReportBlock block;
    // A fixed starting palette, so that the outcome does not depend on the desktop the test runs
    // on.
    block.setPalette(QApplication::style()->standardPalette());
    block.setReport(report);
    block.resize(480, 200);
    block.show();
    auto* badge = block.findChild<QLabel*>(QStringLiteral("selectedBadge"));
    // Stops the test here, as the loop below uses the badge directly.
    ASSERT_NE(badge, nullptr);
    // The report is not set again between the two palettes. The same badge is painted twice, so a
    // colour worked out once in setReport() would fail on the second turn.
    for (const QPalette& palette : {QApplication::style()->standardPalette(), test::darkPalette()}) {
        block.setPalette(palette);
        QCoreApplication::processEvents();
        const QColor window = badge->palette().color(QPalette::Window);
        QImage image(badge->size(), QImage::Format_RGB32);
        // The badge's fill is translucent and the empty render flags leave out the window
        // background, so the image must hold that colour first for the blend to come out as on
        // screen.
        image.fill(window);
        badge->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // Worked out from the palette the badge has at this moment, so it also shows that the
        // block's palette has reached its child.
        QColor tint = UiTone::accent(badge->palette());
        tint.setAlphaF(0.15f);
        const QColor expected = UiTone::readableOn(tint, window, 1.0);
        // Taken 3 pixels from the left edge at half height, where the fill should show and not the
        // letters.
        const QColor shown = image.pixelColor(3, badge->height() / 2);
        // Two steps of 255 are allowed for rounding in the blend.
        EXPECT_NEAR(shown.red(), expected.red(), 2) << shown.name().toStdString();
        EXPECT_NEAR(shown.green(), expected.green(), 2) << shown.name().toStdString();
        EXPECT_NEAR(shown.blue(), expected.blue(), 2) << shown.name().toStdString();
    }
}

// The session's account comes first and the profile is asked only when the session has none; with
// neither, a dash is shown.
TEST(AccountAndGeneralRules, ShownNamesVersionAndMessages)
{
    SyncProfile profile;
    profile.account.username = QStringLiteral("p-user");
    profile.account.display_name = QStringLiteral("配置里的人");
    // The account has a user name but an empty display name. That empty name still wins over the
    // one in the profile, because the choice is made by whether there is an account and not field
    // by field.
    AuthSession session{QStringLiteral("t"), SyncAccount{1, QStringLiteral("s-user"), QString(), false, false}};
    EXPECT_EQ(AccountPane::shownUserName(session, profile), QStringLiteral("s-user"));
    // An empty display name is shown as stored.
    EXPECT_EQ(AccountPane::shownDisplayName(session, profile), QString());
    // The session stays but loses its account, which is what lets the profile's name through.
    session.account.reset();
    EXPECT_EQ(AccountPane::shownDisplayName(session, profile), QStringLiteral("配置里的人"));
    EXPECT_EQ(AccountPane::shownUserName(std::nullopt, std::nullopt), QStringLiteral("—"));
    EXPECT_EQ(AccountPane::shownDisplayName(std::nullopt, std::nullopt), QStringLiteral("—"));

    QuillmerShareConfig config;
    config.username = QStringLiteral("demo");
    config.api_base_url = QStringLiteral("https://cp.example");
    EXPECT_EQ(AccountPane::importedMessage(config),
              QStringLiteral("已导入 demo @ https://cp.example。若已登录，建议退出后用新账号重新登录。"));

    EXPECT_EQ(GeneralPane::versionText(QStringLiteral("2.0.9"), 118), QStringLiteral("v2.0.9 (118)"));
    // A long build number is written without digit grouping, whatever the locale would do with it.
    EXPECT_EQ(GeneralPane::versionText(QStringLiteral("3.1"), 1234567), QStringLiteral("v3.1 (1234567)"));
    EXPECT_EQ(GeneralPane::updateSiteCaption(QStringLiteral("dl.example")),
              QStringLiteral("从 dl.example 检查新版本；确认后自动下载并替换本应用后重启。"));
}

} // namespace
} // namespace quillmer
