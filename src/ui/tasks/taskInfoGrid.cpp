/*
 * Shows one task's transport, state and figures as captioned cells in two columns. The constructor
 * builds each cell once, and setTask() then keeps a copy of the task and rewrites the texts in
 * place. Colours are worked out apart from the texts, in restyle(), which reads that stored copy,
 * so a palette change can recolour the grid without being handed the task again.
 */
#include "ui/tasks/taskInfoGrid.h"

#include "ui/kit/elidedLabel.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/taskPainter.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskDetailText.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmer {
namespace {

// The compact transport badge of a task, as the rows draw it.
class TransportBadge : public QWidget {
public:
    explicit TransportBadge(QWidget* parent)
        : QWidget(parent)
    {
        // Fixed in both directions, so the column layout never stretches the badge beyond the size
        // measured for its task.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setTask(const SyncTask& task)
    {
        m_task = task;
        setAccessibleName(task.transportBadgeTitle());
        // The size hint depends on the task, so the layout must be told to ask for it again;
        // update() alone would repaint inside the old rectangle.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return TaskPainter::transportBadgeSize(m_task, font()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        TaskPainter::drawTransportBadge(p, QPoint(0, 0), m_task, font(), palette());
    }

private:
    SyncTask m_task;
};

// Hands back the label it was given, so the call can wrap the label's creation.
QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

TaskInfoGrid::TaskInfoGrid(const PrivacySource& privacy, QWidget* parent)
    : QWidget(parent)
    , m_privacy(privacy)
{
    setObjectName(QStringLiteral("taskInfoGrid"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // Equal stretch shares spare width evenly between the two columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QFont body = TypeScale::body(font());

    auto* protocol = new QWidget(this);
    auto* protocolColumn = new QVBoxLayout(protocol);
    protocolColumn->setContentsMargins(0, 0, 0, 0);
    protocolColumn->setSpacing(4);
    auto* badge = new TransportBadge(protocol);
    m_badge = badge;
    protocolColumn->addWidget(badge);
    m_transportDetail = selectable(SheetParts::label({}, TypeScale::caption(font()), protocol));
    m_transportDetail->setObjectName(QStringLiteral("transportDetail"));
    m_transportDetail->setForegroundRole(QPalette::PlaceholderText);
    protocolColumn->addWidget(m_transportDetail);
    m_transportName = selectable(SheetParts::label({}, TypeScale::monospaceCaption(font()), protocol));
    m_transportName->setObjectName(QStringLiteral("transportName"));
    protocolColumn->addWidget(m_transportName);
    // The transport cell stacks up to three lines beside a one-line status; aligning both to the
    // top keeps their captions level.
    grid->addWidget(SheetParts::field(QStringLiteral("协议"), protocol, this), 0, 0, Qt::AlignTop);

    m_status = SheetParts::label({}, body, this);
    m_status->setObjectName(QStringLiteral("statusValue"));
    grid->addWidget(SheetParts::field(QStringLiteral("状态"), m_status, this), 0, 1, Qt::AlignTop);
    m_size = SheetParts::label({}, body, this);
    m_size->setObjectName(QStringLiteral("sizeValue"));
    grid->addWidget(SheetParts::field(QStringLiteral("大小"), m_size, this), 1, 0);
    m_progress = SheetParts::label({}, body, this);
    m_progress->setObjectName(QStringLiteral("progressValue"));
    grid->addWidget(SheetParts::field(QStringLiteral("进度"), m_progress, this), 1, 1);
    m_chunks = SheetParts::label({}, body, this);
    m_chunks->setObjectName(QStringLiteral("chunksValue"));
    grid->addWidget(SheetParts::field(QStringLiteral("分片"), m_chunks, this), 2, 0);
    m_stage = SheetParts::label({}, body, this);
    m_stage->setObjectName(QStringLiteral("serverStageValue"));
    m_stage->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(SheetParts::field(QStringLiteral("服务端阶段"), m_stage, this), 2, 1);
    m_session = new ElidedLabel(this);
    m_session->setObjectName(QStringLiteral("sessionValue"));
    m_session->setFont(TypeScale::monospaceCaption(font()));
    m_session->setElideMode(Qt::ElideMiddle);
    m_session->setCopyable(true);
    grid->addWidget(SheetParts::field(QStringLiteral("会话"), m_session, this), 3, 0);
    m_hash = selectable(SheetParts::label({}, TypeScale::monospaceCaption(font()), this));
    m_hash->setObjectName(QStringLiteral("hashValue"));
    grid->addWidget(SheetParts::field(QStringLiteral("内容哈希"), m_hash, this), 3, 1);
    m_error = selectable(SheetParts::label({}, body, this));
    m_error->setObjectName(QStringLiteral("errorValue"));
    m_error->setWordWrap(true);
    // The whole cell is kept as well as its label, so setTask() can hide the caption together with
    // the text.
    m_errorCell = SheetParts::field(QStringLiteral("错误"), m_error, this);
    // Spans both columns, which gives the wrapped error text the full width.
    grid->addWidget(m_errorCell, 4, 0, 1, 2);
    // Runs on the default-constructed task, so the labels have their colours before the first
    // setTask().
    restyle();
}

void TaskInfoGrid::setTask(const SyncTask& task, const QList<SyncFolder>& folders)
{
    m_task = task;
    // The member is a plain QWidget because the badge class is local to this file; the cast holds
    // because the constructor stores nothing else there.
    static_cast<TransportBadge*>(m_badge)->setTask(task);
    m_transportDetail->setText(task.transportDetailLabel());
    // A missing name and an empty one are treated alike: the line is hidden and its text cleared.
    const bool named = task.transportName && !task.transportName->isEmpty();
    m_transportName->setVisible(named);
    m_transportName->setText(named ? QStringLiteral("transport=") + *task.transportName : QString());
    m_status->setText(TaskRowText::statusLabel(task));
    m_size->setText(TaskDetailText::byteSize(task.sizeBytes));
    m_progress->setText(QString::number(task.progressPercent()) + u'%');
    m_chunks->setText(TaskDetailText::chunkText(task));
    m_stage->setText(TaskDetailText::serverStageText(task.serverStage));
    m_session->setText(task.sessionId.value_or(QStringLiteral("—")));
    m_hash->setText(TaskDetailText::hashText(task.contentHash));
    // The label shows only the start of the hash, so the tooltip is built from all of it. Without
    // a hash it is reset, or the previous task's would remain.
    m_hash->setToolTip(task.contentHash ? ElidedLabel::plainToolTip(*task.contentHash) : QString());
    const bool error = task.error && !task.error->isEmpty();
    m_errorCell->setVisible(error);
    // Masking happens as the text is set, and restyle() leaves texts alone, so a switch of privacy
    // mode shows here only after another setTask().
    m_error->setText(error ? PrivacyPaint::text(m_privacy, *task.error, PrivacyDisplay::namesOf(task, folders))
                           : QString());
    // Must follow the assignment to m_task above, since the status and chunk colours are read from
    // it.
    restyle();
}

// Handles the labels whose colours are computed from the palette. The transport detail and server
// stage use a palette role instead and follow a new palette by themselves.
void TaskInfoGrid::restyle()
{
    SheetParts::setTextColor(m_status, UiTone::color(palette(), TaskRowText::statusTone(m_task)));
    SheetParts::setTextColor(m_error, UiTone::color(palette(), UiTone::Role::red));
    SheetParts::setTextColor(m_transportName, UiTone::tertiary(palette()));
    // Normal text colour only when a chunk total exists: 25 bytes in chunks of 10 give 3, while a
    // chunk size of 0 gives none and the text is dimmed.
    SheetParts::setTextColor(
        m_chunks, TaskDetailText::chunkTotal(m_task) ? palette().color(QPalette::Text) : UiTone::secondary(palette()));
}

void TaskInfoGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The label pointer is null until the constructor creates it, so an earlier palette event is
    // ignored.
    if (event->type() == QEvent::PaletteChange && m_status)
        restyle();
}

} // namespace quillmer
