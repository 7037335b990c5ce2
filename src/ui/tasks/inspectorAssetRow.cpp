/*
 * Lays out one file of a task with its controls and turns user input into signals. The constructor
 * creates the widgets once for a video or a cover; setValues then writes a complete new state into
 * them and keeps a copy in m_values. Later steps depend on that copy: the thumbnail's click tests
 * its path and restyle takes its tone.
 */
#include "ui/tasks/inspectorAssetRow.h"

#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/pathThumbnail.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmer {

InspectorAssetRow::InspectorAssetRow(Kind kind, MediaThumbnailLoader& loader, PrivacySource& privacy, QWidget* parent)
    : QFrame(parent)
    , m_kind(kind)
{
    const bool video = kind == Kind::video;
    // The row's name differs by kind, while the labels inside have the same names in both rows, so
    // a lookup by name has to start from the row.
    setObjectName(video ? QStringLiteral("videoRow") : QStringLiteral("coverRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    m_check = new QCheckBox(this);
    m_check->setAccessibleName(video ? QStringLiteral("上传视频") : QStringLiteral("上传封面"));
    m_check->setToolTip(video ? QStringLiteral("上传视频") : QStringLiteral("上传封面"));
    // Only the user's clicks go to the model; showing the model's value emits nothing.
    connect(m_check, &QCheckBox::clicked, this, &InspectorAssetRow::checkToggled);
    auto* checkColumn = new QVBoxLayout;
    checkColumn->setContentsMargins(0, 2, 0, 0);
    checkColumn->addWidget(m_check);
    // The stretch keeps the box at the top when the text column grows taller.
    checkColumn->addStretch(1);
    row->addLayout(checkColumn);

    m_thumb = new PathThumbnail(loader, 64, privacy, this);
    connect(m_thumb, &PathThumbnail::clicked, this, [this] {
        // A click on the thumbnail follows the same rule as the preview button, which setValues
        // disables for an empty path.
        if (!m_values.path.isEmpty())
            emit previewRequested();
    });
    row->addWidget(m_thumb, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    m_kindLabel = SheetParts::label(video ? QStringLiteral("视频") : QStringLiteral("封面"),
                                    TypeScale::caption2(font(), QFont::DemiBold), this);
    m_kindLabel->setForegroundRole(QPalette::PlaceholderText);
    top->addWidget(m_kindLabel);
    top->addStretch(1);
    m_status = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_status->setObjectName(QStringLiteral("assetStatus"));
    top->addWidget(m_status);
    column->addLayout(top);

    m_name = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::name, this);
    m_name->setObjectName(QStringLiteral("assetName"));
    m_name->setLineLimit(2);
    m_name->setFont(TypeScale::body(font()));
    column->addWidget(m_name);

    m_size = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_size->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_size);

    m_path = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::path, this);
    m_path->setObjectName(QStringLiteral("assetPath"));
    m_path->setFont(TypeScale::caption2(font()));
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setCopyable(true);
    column->addWidget(m_path);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QFont mini = TypeScale::caption(font());
    // Also appends the button to the layout, so the order of the calls is the order on screen.
    const auto makeButton = [&](const QString& text, const QString& tip) {
        // Small borderless buttons that take no more room than their words.
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setFont(mini);
        b->setToolTip(tip);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
        return b;
    };
    m_preview = makeButton(QStringLiteral("预览"), QStringLiteral("预览此文件"));
    m_reveal = makeButton(QStringLiteral("文件管理器"), QStringLiteral("在文件管理器中显示"));
    connect(m_preview, &QToolButton::clicked, this, &InspectorAssetRow::previewRequested);
    connect(m_reveal, &QToolButton::clicked, this, &InspectorAssetRow::revealRequested);
    // In the video row m_changeCover stays null, and callers of changeCoverButton must allow for
    // that.
    if (!video) {
        m_changeCover = makeButton(QStringLiteral("修改封面"), QStringLiteral("另选一张图片作为封面"));
        connect(m_changeCover, &QToolButton::clicked, this, &InspectorAssetRow::changeCoverRequested);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    restyle();
}

void InspectorAssetRow::setValues(const Values& values)
{
    // Has to come before restyle, which reads the tone from m_values.
    m_values = values;
    m_check->setChecked(values.checked);
    m_thumb->setFile(values.path, m_kind == Kind::video);
    m_status->setText(values.statusText);
    m_name->setName(values.name);
    m_size->setText(SyncTask::compactBytes(values.size));
    // With an empty path the line disappears and both file buttons are disabled, so clicks on them
    // send no signal.
    m_path->setVisible(!values.path.isEmpty());
    m_path->setName(values.path);
    m_preview->setEnabled(!values.path.isEmpty());
    m_reveal->setEnabled(!values.path.isEmpty());
    restyle();
}

void InspectorAssetRow::restyle()
{
    // These colours are computed from the palette and set explicitly, so they have to be set again
    // whenever it changes.
    SheetParts::setTextColor(m_status, UiTone::color(palette(), m_values.tone));
    m_path->setColor(UiTone::tertiary(palette()));
}

void InspectorAssetRow::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // A palette change that comes before the constructor has made m_status is left to the restyle
    // at its end.
    if (event->type() == QEvent::PaletteChange && m_status)
        restyle();
}

void InspectorAssetRow::paintEvent(QPaintEvent*)
{
    // The base paintEvent is not called, so no frame is drawn, only the rounded tint beneath the
    // child widgets.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(UiTone::faint(palette(), 0.04));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace quillmer
