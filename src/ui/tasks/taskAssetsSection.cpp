/*
 * Builds the block's widgets once and afterwards only refills them: the constructor makes the
 * rows, buttons, error label and no-cover note for both cases, and setTask decides which of them
 * show. setTask also stores the task, and the button handlers act on that stored task, so it has
 * to run before a click can do something useful. Changing or adding a cover goes through
 * changeCover, and a retry goes straight to the model. Neither touches the stored task, so a new
 * state appears here only when setTask is called again.
 */
#include "ui/tasks/taskAssetsSection.h"

#include "app/appModel.h"
#include "ui/kit/copyHint.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/coverChange.h"
#include "ui/tasks/detailAssetRow.h"
#include "ui/tasks/taskDetailText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {

TaskAssetsSection::TaskAssetsSection(AppModel& app, CopyHint& hint, HooksSource hooks, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
    , m_hint(hint)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("taskAssetsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    column->addWidget(SheetParts::label(QStringLiteral("任务素材"), TypeScale::body(font(), QFont::Medium), this));
    m_videoRow = new DetailAssetRow(QStringLiteral("视频"), PrivacySource::of(app), this);
    m_videoRow->setObjectName(QStringLiteral("detailVideoRow"));
    column->addWidget(m_videoRow);
    m_coverRow = new DetailAssetRow(QStringLiteral("封面"), PrivacySource::of(app), this);
    m_coverRow->setObjectName(QStringLiteral("detailCoverRow"));
    column->addWidget(m_coverRow);

    const QFont small = TypeScale::caption(font());
    // Both cover buttons sit in one holder widget, so setTask can show or hide them together and
    // toggle the retry button separately inside it.
    m_coverActions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_coverActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    m_changeCover = SheetParts::button(QStringLiteral("修改封面"), m_coverActions);
    m_changeCover->setObjectName(QStringLiteral("assetsChangeCoverButton"));
    m_retryCover = SheetParts::button(QStringLiteral("重传配对封面"), m_coverActions);
    m_retryCover->setObjectName(QStringLiteral("retryPairedCoverButton"));
    for (QPushButton* b : {m_changeCover, m_retryCover}) {
        b->setFont(small);
        actions->addWidget(b);
    }
    actions->addStretch(1);
    connect(m_changeCover, &QPushButton::clicked, this, &TaskAssetsSection::changeCover);
    // The lambda reads m_task at click time, so the retry is for the task last given to setTask,
    // not the one current when the button was made.
    connect(m_retryCover, &QPushButton::clicked, this, [this] { m_app.retryCover(m_task); });
    column->addWidget(m_coverActions);
    m_coverError = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_coverError->setObjectName(QStringLiteral("coverErrorText"));
    m_coverError->setWordWrap(true);
    m_coverError->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_coverError);

    m_noCover = new QWidget(this);
    auto* none = new QHBoxLayout(m_noCover);
    none->setContentsMargins(0, 0, 0, 0);
    none->setSpacing(10);
    QLabel* noneText = SheetParts::label(QStringLiteral("无配对封面（同名图 / 目录唯一图 / cover.jpg）"), small,
                                         m_noCover);
    noneText->setForegroundRole(QPalette::PlaceholderText);
    none->addWidget(noneText);
    m_addCover = SheetParts::button(QStringLiteral("添加封面"), m_noCover);
    m_addCover->setObjectName(QStringLiteral("addCoverButton"));
    m_addCover->setFont(small);
    // Adding a first cover and replacing an existing one share the same handler; only the button
    // that leads there differs.
    connect(m_addCover, &QPushButton::clicked, this, &TaskAssetsSection::changeCover);
    none->addWidget(m_addCover);
    none->addStretch(1);
    column->addWidget(m_noCover);
}

void TaskAssetsSection::setTask(const SyncTask& task)
{
    // Stored first because the click handlers read it later, long after the caller's reference may
    // be gone.
    m_task = task;
    DetailAssetRow::Values video;
    video.name = task.fileName;
    video.statusText = TaskRowText::statusLabel(task);
    video.tone = TaskRowText::statusTone(task);
    video.size = task.sizeBytes;
    video.path = task.localPath;
    m_videoRow->setValues(video);

    // Exactly one of the two cover layouts shows: the row with its actions, or the no-cover note.
    // A task without a cover whose cover status is still failed, for example, gets the row.
    const bool coverRow = TaskDetailText::showsCoverRow(task);
    m_coverRow->setVisible(coverRow);
    m_coverActions->setVisible(coverRow);
    m_noCover->setVisible(!coverRow);
    if (coverRow) {
        DetailAssetRow::Values cover;
        cover.name = TaskDetailText::coverRowName(task);
        cover.statusText = TaskRowText::coverStateLabel(task.coverStatus);
        cover.tone = TaskRowText::coverStateTone(task.coverStatus);
        cover.size = task.coverSizeBytes;
        cover.path = task.coverLocalPath;
        m_coverRow->setValues(cover);
        m_retryCover->setVisible(TaskDetailText::offersRetryPairedCover(task));
    }
    // The error needs a visible cover row and a non-empty text; an error that is set but holds an
    // empty string hides the label.
    const bool coverError = coverRow && task.coverError && !task.coverError->isEmpty();
    m_coverError->setVisible(coverError);
    // Without an error the text is emptied as well as hidden, so the label does not keep the
    // previous task's message.
    m_coverError->setText(
        coverError ? PrivacyPaint::text(PrivacySource::of(m_app), *task.coverError, PrivacyDisplay::namesOf(task))
                   : QString());
    m_addCover->setVisible(TaskDetailText::offersAddCover(task));
    SheetParts::setTextColor(m_coverError, UiTone::color(palette(), UiTone::Role::red));
}

void TaskAssetsSection::changeCover()
{
    // What the model records shows on the task; a failure is also said in the sheet's hint,
    // since a cover that could not even be bound leaves no trace on the task.
    CoverChange::run(m_app, m_task.id, m_hooks(), window(), this, [this](const std::optional<QString>& failure) {
        // An empty optional means there was no failure, and the hint then keeps whatever it showed
        // before.
        if (failure)
            m_hint.set(QStringLiteral("修改封面失败：") + *failure);
    });
}

void TaskAssetsSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The red is worked out from the palette in force when it is set, so it is worked out again on
    // a palette switch. The label pointer is null until the constructor has made it, so an earlier
    // event is passed over.
    if (event->type() == QEvent::PaletteChange && m_coverError) {
        SheetParts::setTextColor(m_coverError, UiTone::color(palette(), UiTone::Role::red));
    }
}

} // namespace quillmer
