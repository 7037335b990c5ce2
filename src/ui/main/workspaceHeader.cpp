#include "ui/main/workspaceHeader.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace quillmer {

WorkspaceHeader::WorkspaceHeader(QWidget* parent)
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
    m_modes->setExclusive(true);
    for (QPushButton* b : {m_tasks, m_files}) {
        b->setCheckable(true);
        b->setMinimumWidth(96);
        m_modes->addButton(b);
        segments->addWidget(b);
    }
    m_tasks->setChecked(true);
    connect(m_tasks, &QPushButton::clicked, this, [this] { emit fileModeChosen(false); });
    connect(m_files, &QPushButton::clicked, this, [this] { emit fileModeChosen(true); });
    row->addWidget(picker);
    row->addSpacing(8);

    m_caption = UiStyle::plainLabel(QString(), this);
    m_caption->setObjectName(QStringLiteral("folderCaption"));
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
    m_files->setEnabled(on);
    m_files->setToolTip(on ? QString() : QStringLiteral("本地文件浏览暂不可用"));
}

void WorkspaceHeader::setFolderName(const std::optional<QString>& name, const QString& realName)
{
    m_hasFolder = name.has_value();
    m_captionText = name.value_or(QStringLiteral("未选文件夹"));
    QFont f = TypeScale::subheadline(font());
    f.setWeight(name ? QFont::Medium : QFont::Normal);
    m_caption->setFont(f);
    UiStyle::setTone(*m_caption, name ? UiTone::Role::secondary : UiTone::Role::tertiary);
    m_caption->setToolTip(name ? UiStyle::plainToolTip(realName.isEmpty() ? *name : realName) : QString());
    // Without a description of its own the caption would pass its tooltip on to screen readers.
    m_caption->setAccessibleDescription(name && !realName.isEmpty() && realName != *name ? *name : QString());
    m_scan->setEnabled(m_hasFolder);
    elideCaption();
}

void WorkspaceHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideCaption();
}

void WorkspaceHeader::elideCaption()
{
    const int width = std::max(m_caption->width(), 40);
    m_caption->setText(QFontMetrics(m_caption->font()).elidedText(m_captionText, Qt::ElideMiddle, width));
}

} // namespace quillmer
