/*
 * Builds the log part of a task's sheet and keeps it in step with the task. setTask() is the way
 * in: it stores a copy of the task, sets the header and buttons, and hands the entries to the
 * model after masking. The buttons act on that stored copy, and both ways of copying end at the
 * clipboard. Confirmations go to the shared hint, whose change signal leads back to showHint().
 * The application model and the hint are held by reference and must outlive the section.
 */
#include "ui/tasks/taskLogSection.h"

#include "app/appModel.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskLogModel.h"
#include "ui/tasks/taskLogText.h"
#include "ui/tasks/taskLogView.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillmer {
namespace {

void putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

// Until the first setTask() the stack shows its first page, the still empty text label, and the
// buttons would act on a default task.
TaskLogSection::TaskLogSection(AppModel& app, CopyHint& hint, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_hint(hint)
{
    setObjectName(QStringLiteral("taskLogSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 16, 8);
    header->setSpacing(8);
    header->addWidget(SheetParts::label(QStringLiteral("详细任务日志"), TypeScale::body(font(), QFont::Medium), this));
    m_count = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_count->setObjectName(QStringLiteral("logCount"));
    // A palette role follows theme changes by itself, unlike the hint's green, which restyle() has
    // to set again.
    m_count->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_count);
    m_apiNote = SheetParts::label(QStringLiteral("无节点会话 · 仅本机日志"), TypeScale::caption2(font()), this);
    m_apiNote->setObjectName(QStringLiteral("logApiNote"));
    m_apiNote->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_apiNote);
    m_hintLabel = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_hintLabel->setObjectName(QStringLiteral("logCopyHint"));
    header->addWidget(m_hintLabel);
    header->addStretch(1);
    m_copy = SheetParts::button(QStringLiteral("复制日志"), this);
    m_copy->setObjectName(QStringLiteral("copyLogButton"));
    m_copy->setToolTip(QStringLiteral("复制完整任务日志到剪贴板（可粘贴排障）"));
    m_clear = SheetParts::button(QStringLiteral("清空"), this);
    m_clear->setObjectName(QStringLiteral("clearLogButton"));
    m_clear->setToolTip(QStringLiteral("清空本机任务日志（不影响上传状态）"));
    m_refresh = SheetParts::button(QStringLiteral("刷新服务端"), this);
    m_refresh->setObjectName(QStringLiteral("refreshServerLogButton"));
    for (QPushButton* b : {m_copy, m_clear, m_refresh}) {
        b->setFont(TypeScale::caption(font()));
        header->addWidget(b);
    }
    connect(m_copy, &QPushButton::clicked, this, &TaskLogSection::copyLogs);
    // Reads m_task at the click, so it clears the log of the task set last. No widget is updated
    // here; the emptied log shows with the next setTask().
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_app.clearTaskLogs(m_task.id);
        // An earlier copy confirmation would otherwise stand beside a log that was just cleared.
        m_hint.set(std::nullopt);
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_app.refreshTaskServerLog(m_task); });
    column->addLayout(header);

    m_body = new QStackedWidget(this);
    m_empty = SheetParts::label({}, font(), m_body);
    m_empty->setObjectName(QStringLiteral("logEmptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_body->addWidget(m_empty);
    m_model = new TaskLogModel(this);
    m_view = new TaskLogView(*m_model, m_body);
    m_body->addWidget(m_view);
    connect(m_view, &TaskLogView::copyRequested, this, &TaskLogSection::copyText);
    column->addWidget(m_body, 1);

    connect(&m_hint, &CopyHint::changed, this, &TaskLogSection::showHint);
    m_hintLabel->hide();
    restyle();
}

// Meant to be called again whenever the task changes. The task is stored first because showHint(),
// called at the end, takes the names to mask from m_task.
void TaskLogSection::setTask(const SyncTask& task)
{
    m_task = task;
    const bool session = TaskLogText::hasNodeSession(task);
    m_count->setText(QString::number(task.logs.size()) + QStringLiteral(" 条"));
    m_apiNote->setVisible(TaskLogText::isApiOnly(task));
    m_copy->setEnabled(TaskLogText::canCopy(task));
    m_clear->setEnabled(TaskLogText::canClear(task));
    m_refresh->setEnabled(session);
    m_refresh->setToolTip(TaskLogText::refreshToolTip(session));
    // The model gets entries that are already masked, so painting, accessibility and the view's
    // copy actions cannot show other text than this.
    m_model->setEntries(
        TaskLogText::shownEntries(task.logs, PrivacyDisplay::namesOf(task, m_app.folders()), PrivacySource::of(m_app)));
    m_empty->setText(TaskLogText::emptyText(task));
    // Masking keeps the number of entries, so the unmasked log can decide between the pages. The
    // cast gives both branches one type, as the label and the view are unrelated classes.
    m_body->setCurrentWidget(task.logs.isEmpty() ? static_cast<QWidget*>(m_empty) : m_view);
    // The hint's own signal does not fire when only the task's names or the privacy mode changed,
    // so the label is refreshed here as well.
    showHint();
}

void TaskLogSection::showHint()
{
    // The hint may name the task's files (a reconciling's answer, a failed cover change).
    const std::optional<QString> shown = m_hint.shownText(PrivacySource::of(m_app),
                                                          PrivacyDisplay::namesOf(m_task, m_app.folders()));
    m_hintLabel->setText(shown.value_or(QString()));
    m_hintLabel->setVisible(shown.has_value());
}

// Asks for no more height than the minimum set on the widget, which is 0 if none was set, whatever
// the layout inside would like.
QSize TaskLogSection::sizeHint() const
{
    return {QWidget::sizeHint().width(), minimumHeight()};
}

// Starts from the stored task, not from the model's rows, because the export also carries lines
// about the task itself. The number in the confirmation counts entries, so one with params and
// curl still adds 1.
void TaskLogSection::copyLogs()
{
    putOnClipboard(TaskLogText::copiedLog(m_task, PrivacyDisplay::namesOf(m_task, m_app.folders()),
                                          m_app.textNamesOf(m_task), PrivacySource::of(m_app)));
    m_hint.flash(QStringLiteral("已复制 ") + QString::number(m_task.logs.size()) + QStringLiteral(" 条"));
}

// The text comes from the model's rows by way of the view, so it needs no masking here.
void TaskLogSection::copyText(const QString& text, bool curlButton)
{
    putOnClipboard(text);
    // Only the row's button confirms; the menu's copies are silent.
    if (curlButton)
        m_hint.flash(QStringLiteral("已复制 curl"));
}

void TaskLogSection::restyle()
{
    SheetParts::setTextColor(m_hintLabel, UiTone::color(palette(), UiTone::Role::green));
}

void TaskLogSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The label is null until the constructor reaches it, and a palette change can arrive before
    // that.
    if (event->type() == QEvent::PaletteChange && m_hintLabel)
        restyle();
}

} // namespace quillmer
