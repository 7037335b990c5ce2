/*
 * Shows what a task's file became on the central side and lets the user ask again. The constructor
 * builds each widget once, and setTask then fills and shows or hides them, so switching tasks
 * creates no widgets. TaskDetailText turns the task into a resolve state and into texts; the state
 * picks between the value grid and a one-line hint. The button starts recheck, a coroutine that
 * asks AppModel about the task set last and reports through the shared CopyHint. The grid itself
 * changes only when setTask is called again.
 */
#include "ui/tasks/taskResolveSection.h"

#include "app/appModel.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/tasks/taskDetailText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

namespace quillmer {
namespace {

// Returns the label it was given, so a label can be built and made selectable in one expression.
// The keyboard flag lets the text be selected without a mouse too.
QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

// Builds the layout with empty values, so setTask has to run before the section says anything
// useful. The model and the hint are kept by reference and are not owned; the hint is written
// after a wait in recheck, so it must live as long as the section.
TaskResolveSection::TaskResolveSection(AppModel& app, CopyHint& hint, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_hint(hint)
{
    setObjectName(QStringLiteral("taskResolveSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->addWidget(SheetParts::label(QStringLiteral("中央落点"), TypeScale::body(font(), QFont::Medium), this));
    title->addStretch(1);
    m_recheck = SheetParts::button(QStringLiteral("重新对账"), this);
    m_recheck->setObjectName(QStringLiteral("recheckButton"));
    m_recheck->setFont(TypeScale::caption(font()));
    m_recheck->setToolTip(QStringLiteral("用 content_hash 向中央查询 asset / 分发平台"));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on
    // after its Task object is gone, so the click handler returns without waiting for the answer.
    connect(m_recheck, &QPushButton::clicked, this, [this] { recheck(); });
    title->addWidget(m_recheck);
    column->addLayout(title);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("resolvedGrid"));
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QFont body = TypeScale::body(font());
    const QFont mono = TypeScale::monospaceCaption(font());
    // Adds one titled value to the grid and hands back both the value label and the field around
    // it. Most callers keep only the label; a cell that is hidden at times needs the field as
    // well, since hiding the label alone would leave its title standing.
    const auto cell = [&](const QString& name, const QString& title, const QFont& f, int row, int col) {
        QLabel* value = selectable(SheetParts::label({}, f, m_grid));
        value->setObjectName(name);
        QWidget* field = SheetParts::field(title, value, m_grid);
        grid->addWidget(field, row, col, Qt::AlignTop);
        return std::pair{value, field};
    };
    m_assetNo = cell(QStringLiteral("assetNoValue"), QStringLiteral("asset_no"), mono, 0, 0).first;
    m_assetId = cell(QStringLiteral("assetIdValue"), QStringLiteral("asset_id"), mono, 0, 1).first;
    m_publish = cell(QStringLiteral("publishValue"), QStringLiteral("状态"), body, 1, 0).first;
    m_kind = cell(QStringLiteral("kindValue"), QStringLiteral("片长"), body, 1, 1).first;
    // The series title is the user's (the folder's name unless the user named the series): the
    // privacy label shows it, the episode follows it as plain text.
    auto* seriesLine = new QWidget(m_grid);
    auto* seriesRow = new QHBoxLayout(seriesLine);
    seriesRow->setContentsMargins(0, 0, 0, 0);
    seriesRow->setSpacing(0);
    m_series = new PrivacyRedactedName(PrivacySource::of(m_app), PrivacyRedactedName::Kind::folder, seriesLine);
    m_series->setObjectName(QStringLiteral("seriesValue"));
    m_series->setFont(body);
    m_series->setCopyable(true);
    m_episode = selectable(SheetParts::label({}, body, seriesLine));
    m_episode->setObjectName(QStringLiteral("episodeValue"));
    seriesRow->addWidget(m_series, 0);
    // Both parts have stretch 0 and the spacer after them takes the spare width, so the episode
    // stays right behind the title instead of drifting to the middle of the cell.
    seriesRow->addWidget(m_episode, 0);
    seriesRow->addStretch(1);
    m_seriesCell = SheetParts::field(QStringLiteral("短剧"), seriesLine, m_grid);
    grid->addWidget(m_seriesCell, 2, 0, Qt::AlignTop);
    // Keeps the field too, because setTask hides this cell together with the series title when the
    // task has no series.
    std::tie(m_seriesRef, m_seriesRefCell) = cell(QStringLiteral("seriesRefValue"), QStringLiteral("series"), mono, 2,
                                                  1);
    m_distribution = cell(QStringLiteral("distributionValue"), QStringLiteral("分发平台"), body, 3, 0).first;
    m_distribution->setWordWrap(true);
    column->addWidget(m_grid);
    m_hintText = SheetParts::label({}, TypeScale::caption(font()), this);
    m_hintText->setObjectName(QStringLiteral("resolveHint"));
    m_hintText->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_hintText);

    m_target = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_target->setObjectName(QStringLiteral("localTargetLine"));
    m_target->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_target);
}

// Shows the given task and remembers its id for the next press of the button. It can be called
// again for the same task to refresh the values. The folders are used only for the local target
// line.
void TaskResolveSection::setTask(const SyncTask& task, const QList<SyncFolder>& folders)
{
    m_taskId = task.id;
    m_recheck->setVisible(TaskDetailText::offersRecheck(task));
    const TaskDetailText::ResolveState state = TaskDetailText::resolveState(task);
    if (state == TaskDetailText::ResolveState::resolved) {
        // Read without a check, so this relies on resolveState answering resolved only for a task
        // that has an assetNo. The other fields may be absent even then, and the id and the status
        // fall back to a dash.
        m_assetNo->setText(*task.assetNo);
        m_assetId->setText(task.assetId ? QString::number(*task.assetId) : QStringLiteral("—"));
        m_publish->setText(task.publishStatus.value_or(QStringLiteral("—")));
        m_kind->setText(TaskDetailText::kindText(task.kind));
        // An absent title and an empty one both count as no series. The texts below are set either
        // way, so no title of an earlier task stays behind in the hidden cells.
        const bool hasSeries = task.seriesTitle && !task.seriesTitle->isEmpty();
        m_seriesCell->setVisible(hasSeries);
        m_seriesRefCell->setVisible(hasSeries);
        m_series->setName(task.seriesTitle.value_or(QString()));
        m_episode->setText(TaskDetailText::episodeText(task));
        m_seriesRef->setText(TaskDetailText::seriesRefText(task));
        m_distribution->setText(TaskDetailText::distributionText(task));
    } else {
        // The grid keeps the previous task's values here, but it is hidden below, and the resolved
        // branch overwrites each of its values before it shows again.
        m_hintText->setText(TaskDetailText::resolveHint(state));
    }
    // The two conditions are opposites, so exactly one of the grid and the hint is visible.
    m_grid->setVisible(state == TaskDetailText::ResolveState::resolved);
    m_hintText->setVisible(state != TaskDetailText::ResolveState::resolved);
    // The local target does not depend on the resolve state, so it can stand under the grid as
    // well as under the hint. Without a target the line is hidden and emptied.
    const std::optional<QString> target = TaskDetailText::localTargetLine(task, folders);
    m_target->setVisible(target.has_value());
    m_target->setText(target.value_or(QString()));
}

// Runs up to the co_await inside the click and finishes later from the event loop, when the
// section may already be destroyed.
QCoro::Task<> TaskResolveSection::recheck()
{
    // Members may be touched after the wait only once this pointer has been checked. The section
    // can be deleted while the answer is pending, and the coroutine does not keep it alive.
    QPointer<TaskResolveSection> self(this);
    QPointer<AppModel> app(&m_app);
    // Copied before the wait, so the look-up stays with the task that was shown at the press even
    // if setTask changes m_taskId meanwhile.
    const QUuid taskId = m_taskId;
    const std::optional<QString> result = co_await app->resolveAssetNow(taskId);
    if (!self)
        co_return;
    // A returned text is appended to the prefix; no text means there is nothing to add, and the
    // plain "对账完成" is shown.
    m_hint.set(result ? QStringLiteral("对账：") + *result : QStringLiteral("对账完成"));
}

} // namespace quillmer
