/*
 * Builds a row with a two-way switch, a folder caption and the action buttons of the current mode.
 * A click on the switch only emits fileModeChosen; the buttons swap when setFileMode is called.
 * The scan button depends on two things: setFileMode decides whether it is visible, and
 * m_hasFolder, kept by setFolderName, whether it is enabled.
 */
#include "ui/main/workspaceHeader.h"

#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace quillmer {

WorkspaceHeader::WorkspaceHeader(const PrivacySource& privacy, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workspaceHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);

    // The segmented switch: two checkable buttons side by side, one always on.
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("workspacePicker"));
    picker->setAccessibleName(QStringLiteral("工作区"));
    picker->setMaximumWidth(280);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_tasks = new QPushButton(QStringLiteral("上传任务"), picker);
    m_tasks->setObjectName(QStringLiteral("tasksSegment"));
    m_files = new QPushButton(QStringLiteral("本地文件"), picker);
    m_files->setObjectName(QStringLiteral("filesSegment"));
    m_modes = new QButtonGroup(this);
    // Checking one segment unchecks the other, and a click on the checked one cannot turn it off.
    m_modes->setExclusive(true);
    for (QPushButton* b : {m_tasks, m_files}) {
        b->setCheckable(true);
        b->setMinimumWidth(96);
        m_modes->addButton(b);
        segments->addWidget(b);
    }
    m_tasks->setChecked(true);
    // clicked is not emitted by setChecked, so setFileMode can move the switch without announcing
    // a choice. It does fire for a click on the segment already checked, so the same mode can be
    // reported twice in a row.
    connect(m_tasks, &QPushButton::clicked, this, [this] { emit fileModeChosen(false); });
    connect(m_files, &QPushButton::clicked, this, [this] { emit fileModeChosen(true); });
    row->addWidget(picker);
    row->addSpacing(8);

    m_caption = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::folder, this);
    m_caption->setObjectName(QStringLiteral("folderCaption"));
    m_caption->setAlignment(Qt::AlignRight);
    m_caption->setElideMode(Qt::ElideMiddle);
    // With its own width ignored and a stretch of 1, the caption takes what the buttons leave, and
    // a long name cannot widen the header.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(m_caption, 1);

    m_pauseAll = new QPushButton(QStringLiteral("全部暂停"), this);
    m_pauseAll->setObjectName(QStringLiteral("pauseAllButton"));
    m_resumeAll = new QPushButton(QStringLiteral("全部继续"), this);
    m_resumeAll->setObjectName(QStringLiteral("resumeAllButton"));
    m_scan = new QPushButton(QStringLiteral("扫描入队"), this);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    m_scan->setToolTip(QStringLiteral("递归扫描本文件夹及子目录中的视频并加入上传任务"));
    for (QPushButton* b : {m_pauseAll, m_resumeAll, m_scan}) {
        b->setFlat(true);
        row->addWidget(b);
    }
    connect(m_pauseAll, &QPushButton::clicked, this, &WorkspaceHeader::pauseAllRequested);
    connect(m_resumeAll, &QPushButton::clicked, this, &WorkspaceHeader::resumeAllRequested);
    connect(m_scan, &QPushButton::clicked, this, &WorkspaceHeader::scanRequested);

    // These two calls set the first caption and button states. They use the caption, both segments
    // and the three action buttons, so they have to come after all of them are made.
    setFolderName(std::nullopt);
    setFileMode(false);
}

void WorkspaceHeader::setFileMode(bool files)
{
    m_fileMode = files;
    (files ? m_files : m_tasks)->setChecked(true);
    m_pauseAll->setVisible(!files);
    m_resumeAll->setVisible(!files);
    m_scan->setVisible(files);
    m_scan->setEnabled(m_hasFolder);
}

void WorkspaceHeader::setFilesAvailable(bool on)
{
    // This does not change the mode: a header already showing files stays there until
    // setFileMode(false).
    m_files->setEnabled(on);
    m_files->setToolTip(on ? QString() : QStringLiteral("本地文件浏览暂不可用"));
}

void WorkspaceHeader::setFolderName(const std::optional<QString>& name)
{
    // Set before toneCaption, which reads it to pick the colour.
    m_hasFolder = name.has_value();
    if (name)
        m_caption->setName(*name);
    else
        m_caption->setPlainText(QStringLiteral("未选文件夹"));
    // Starts from the widget's font at each call, so the weight of the previous caption does not
    // carry over.
    QFont f = TypeScale::subheadline(font());
    f.setWeight(name ? QFont::Medium : QFont::Normal);
    m_caption->setFont(f);
    toneCaption();
    m_scan->setEnabled(m_hasFolder);
}

void WorkspaceHeader::toneCaption()
{
    // The colour is worked out from the palette at this moment, so it has to be set again when the
    // palette or m_hasFolder changes.
    m_caption->setColor(UiTone::color(palette(), m_hasFolder ? UiTone::Role::secondary : UiTone::Role::tertiary));
}

void WorkspaceHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_caption starts as null, so a palette change that comes before the constructor has made the
    // caption is passed over.
    if (event->type() == QEvent::PaletteChange && m_caption)
        toneCaption();
}

} // namespace quillmer
