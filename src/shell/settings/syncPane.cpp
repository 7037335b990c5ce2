/*
 * Builds the sync settings page once and then refills it whenever the model signals a change.
 * Profile and sync-time changes run rebuildProfile, which empties the upper section and creates
 * its rows anew; session, profile and probe changes run refreshLinks, which updates widgets that
 * stay in place. A button click calls the model and alters no widget itself. The static helpers
 * turn model values into texts and flags without touching the page.
 */
#include "shell/settings/syncPane.h"

#include "app/appModel.h"
#include "model/syncContentCategory.h"
#include "model/syncTargetListUtil.h"
#include "shell/settings/linkProbeReportBlock.h"
#include "shell/settings/settingsForm.h"
#include "shell/settings/uploadLimitText.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

namespace quillmer {

namespace {

const QString footer = QStringLiteral(
    "分类（category）只能在 admin「Mac 同步账号」里改（空=长视频，duanshipin=短视频）。改完后点下方「从服务端刷新配置」"
    "同步到本机；已添加的文件夹若要对齐新分类，请再「编辑目标」重选一次。默认节点只是账号默认值，各文件夹以左侧「编辑目"
    "标」为准。");

} // namespace

QList<std::pair<QString, QString>> SyncPane::syncProfileRows(const SyncProfile& profile)
{
    const UploadTarget& u = profile.upload;
    // A missing rate becomes 0 and, like any value under 1, is shown as 不限. A rate of 5242880 goes
    // through formatBps and reads 5.0 MB/s.
    const qint64 rate = u.rate_limit_bps.value_or(0);
    QList<std::pair<QString, QString>> rows{
        {QStringLiteral("默认节点"), u.node_id.value_or(QStringLiteral("—"))},
        {QStringLiteral("默认目录"), u.incoming_rel_path},
        {QStringLiteral("默认分类"), SyncContentCategory::displayLabel(u.category)},
        // The concurrency the upload engine applies for the account (8 when the profile names none).
        {QStringLiteral("账号并发上限"), QString::number(UploadLimitText::accountConcurrency(profile))},
        {QStringLiteral("账号限速"), rate < 1 ? QStringLiteral("不限") : UploadLimitText::formatBps(rate)},
        {QStringLiteral("直连"), u.direct_upload.value_or(false) ? QStringLiteral("开启") : QStringLiteral("关闭")},
    };
    // An address that is present but empty counts as none, so no row is added for it.
    if (u.control_url && !u.control_url->isEmpty())
        rows.append({QStringLiteral("控制面"), *u.control_url});
    return rows;
}

// The first matching test decides, so their order ranks the answers: a target that may not be
// selected reads 不可选 even while it is online, and 已停用 is reached only when online is not true.
// What matches no test reads 离线.
QString SyncPane::targetStateText(const SyncTargetInfo& target)
{
    if (target.selectable == false)
        return QStringLiteral("不可选");
    if (target.online == true)
        return QStringLiteral("在线");
    if (target.status == false)
        return QStringLiteral("已停用");
    return QStringLiteral("离线");
}

// Both a session and a profile are needed. refreshLinks disables the probe button while either is
// absent, including when one goes away later.
bool SyncPane::canProbeLinks(const std::optional<AuthSession>& session, const std::optional<SyncProfile>& profile)
{
    return session.has_value() && profile.has_value();
}

// A missing report counts as a warning too, so a status message that is there before any report is
// drawn in orange.
bool SyncPane::probeStatusIsWarning(const std::optional<LinkProbeReport>& report)
{
    return !(report && report->ok);
}

QString SyncPane::syncTimeText(const QDateTime& when, const QLocale& locale)
{
    // Date and time both come from the converted value, so they agree across midnight: 23:30 UTC
    // on the 1st shows as 07:30 on the 2nd where local time is UTC+8.
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + SettingsForm::timeOfDay(local.time(), locale);
}

SyncPane::SyncPane(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("syncPane"));
    QVBoxLayout* form = makeFormLayout(*this);

    m_profileSection = new FormSection(QStringLiteral("服务端下发的同步配置"), this);
    m_profileSection->setFooter(footer);
    form->addWidget(m_profileSection);

    m_linkSection = new FormSection(QStringLiteral("上传链路"), this);
    auto* intro = new FormLabel(
        QStringLiteral("检测节点通告的控制面与传输链路（QUIC / HTTP/2 / SFTP），并预热可用链路。"),
        TypeScale::caption(QApplication::font()), UiTone::Role::secondary);
    intro->setWordWrap(true);
    m_linkSection->addRow(intro);
    m_probe = new QPushButton(QStringLiteral("检测全部链路"));
    m_probe->setObjectName(QStringLiteral("probeLinksButton"));
    m_probe->setIcon(QIcon::fromTheme(QStringLiteral("network-wired")));
    auto* probeRow = new QHBoxLayout;
    probeRow->addWidget(m_probe);
    probeRow->addStretch();
    m_linkSection->addRow(probeRow);
    m_status = m_linkSection->addCaption(QString());
    m_status->setObjectName(QStringLiteral("probeStatus"));
    // The report block goes straight into the card's layout, below the status caption. It stays
    // there for good; refreshLinks hides it when there is no report.
    m_report = new LinkProbeReportBlock(m_linkSection->card());
    m_linkSection->card()->layout()->addWidget(m_report);
    form->addWidget(m_linkSection);
    form->addStretch();

    connect(m_probe, &QPushButton::clicked, this, [this] { m_model.probeUploadLinks(true); });
    // profileChanged appears in this loop and the next, because a new profile changes the rows
    // above and also decides whether the probe button can be used.
    for (auto signal : {&AppModel::profileChanged, &AppModel::lastProfileSyncedAtChanged})
        connect(&m_model, signal, this, &SyncPane::rebuildProfile);
    for (auto signal : {&AppModel::sessionChanged, &AppModel::profileChanged, &AppModel::linkProbeReportChanged,
                        &AppModel::linkProbeStatusMessageChanged})
        connect(&m_model, signal, this, &SyncPane::refreshLinks);
    // Both methods use the widgets created above, so these calls must come last. They show the
    // model's present state without waiting for a first signal.
    rebuildProfile();
    refreshLinks();
}

// Rebuilds the whole section instead of patching rows, since their number varies with the targets
// and optional fields of the profile. The refresh button is one of these rows: m_refresh is
// replaced each time, so a pointer from refreshButton() must not be kept across a rebuild.
void SyncPane::rebuildProfile()
{
    m_profileSection->clearRows();
    const std::optional<SyncProfile>& profile = m_model.profile();
    if (!profile) {
        m_profileSection->addRow(new FormLabel(QStringLiteral("尚未拉取配置"), TypeScale::body(QApplication::font()),
                                               UiTone::Role::secondary));
    } else {
        for (const auto& [label, value] : syncProfileRows(*profile))
            m_profileSection->addValueRow(label, value);
        // The count is that of the list the helper returns, not of the raw profile field, so it
        // matches the rows added below it. With an empty list both the count and the rows are left
        // out.
        const QList<SyncTargetInfo> targets = SyncTargetListUtil::uniqueAuthorizedTargets(
            profile->targets.value_or(QList<SyncTargetInfo>()));
        if (!targets.isEmpty()) {
            m_profileSection->addValueRow(QStringLiteral("已授权目标"),
                                          QString::number(targets.size()) + QStringLiteral(" 套"));
            for (const SyncTargetInfo& target : targets)
                m_profileSection->addRow(targetRow(target));
        }
    }
    // The sync time and the refresh button lie outside the profile branch, so a user with no
    // profile yet still has a button to fetch one.
    if (const std::optional<QDateTime>& when = m_model.lastProfileSyncedAt())
        m_profileSection->addValueRow(QStringLiteral("上次同步"), syncTimeText(*when));
    m_refresh = new QPushButton(QStringLiteral("从服务端刷新配置"));
    m_refresh->setObjectName(QStringLiteral("refreshProfileButton"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.refreshProfile(true); });
    auto* refreshRow = new QHBoxLayout;
    refreshRow->addWidget(m_refresh);
    refreshRow->addStretch();
    m_profileSection->addRow(refreshRow);
}

// Builds the row for one target: name, default tag and state side by side, with path and category
// beneath. The widget is returned without a parent, and rebuildProfile adds it to the section.
QWidget* SyncPane::targetRow(const SyncTargetInfo& target)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("targetRow"));
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* name = new FormLabel(target.displayName(), TypeScale::body(QApplication::font(), QFont::Medium),
                               UiTone::Role::primary);
    name->elide(Qt::ElideRight);
    head->addWidget(name, 1);
    if (target.is_default == true)
        head->addWidget(new FormLabel(QStringLiteral("默认"),
                                      TypeScale::caption2(QApplication::font(), QFont::DemiBold),
                                      UiTone::Role::secondary));
    head->addStretch();
    auto* state = new FormLabel(targetStateText(target), TypeScale::caption(QApplication::font()),
                                target.online == true ? UiTone::Role::green : UiTone::Role::secondary);
    state->setObjectName(QStringLiteral("targetState"));
    head->addWidget(state);
    stack->addLayout(head);
    auto* path = new FormLabel(target.incoming_rel_path.value_or(QStringLiteral("—")),
                               TypeScale::caption(QApplication::font()), UiTone::Role::secondary);
    path->makeSelectable();
    // Eliding in the middle keeps both the start and the end of a long path readable.
    path->elide(Qt::ElideMiddle);
    stack->addWidget(path);
    stack->addWidget(new FormLabel(SyncContentCategory::displayLabel(target.category),
                                   TypeScale::caption(QApplication::font()), UiTone::Role::secondary));
    return row;
}

void SyncPane::refreshLinks()
{
    m_probe->setEnabled(canProbeLinks(m_model.session(), m_model.profile()));
    // Without a message the line is hidden and its text emptied, so no earlier message is left in
    // it.
    const std::optional<QString>& status = m_model.linkProbeStatusMessage();
    m_status->setVisible(status.has_value());
    m_status->setFullText(status.value_or(QString()));
    m_status->setTone(probeStatusIsWarning(m_model.linkProbeReport()) ? UiTone::Role::orange : UiTone::Role::secondary);
    const std::optional<LinkProbeReport>& report = m_model.linkProbeReport();
    m_report->setVisible(report.has_value());
    // With no report the block is not updated, but it has just been hidden, so older content does
    // not show.
    if (report)
        m_report->setReport(*report);
}

} // namespace quillmer
