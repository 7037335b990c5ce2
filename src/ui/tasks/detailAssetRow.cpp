/*
 * Builds and fills one row showing a file's kind, name, state, size and path. The constructor lays
 * out empty labels once; setValues then fills them and decides which are visible. The last values
 * are kept so that restyle can reapply the colours when the palette changes.
 */
#include "ui/tasks/detailAssetRow.h"

#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/tasks/taskDetailText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmer {

DetailAssetRow::DetailAssetRow(const QString& kind, PrivacySource& privacy, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel* kindLabel = SheetParts::label(kind, TypeScale::caption2(font(), QFont::DemiBold), this);
    kindLabel->setFixedWidth(36);
    kindLabel->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(kindLabel, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_name = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::name, this);
    m_name->setObjectName(QStringLiteral("assetName"));
    m_name->setFont(TypeScale::body(font()));
    line->addWidget(m_name);
    m_status = SheetParts::label({}, TypeScale::caption(font()), this);
    m_status->setObjectName(QStringLiteral("assetStatus"));
    line->addWidget(m_status);
    m_size = SheetParts::label({}, TypeScale::caption2(font()), this);
    m_size->setObjectName(QStringLiteral("assetSize"));
    m_size->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(m_size);
    line->addStretch(1);
    column->addLayout(line);
    m_path = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::path, this);
    m_path->setObjectName(QStringLiteral("assetPath"));
    m_path->setFont(TypeScale::caption2(font()));
    m_path->setElideMode(Qt::ElideMiddle);
    m_path->setCopyable(true);
    column->addWidget(m_path);
    row->addLayout(column, 1);
}

void DetailAssetRow::setValues(const Values& values)
{
    // Stored first because restyle, called at the end, reads the tone from m_values.
    m_values = values;
    m_name->setName(values.name);
    m_status->setText(values.statusText);
    // A size of 0 or less hides the label and empties it, while 1 is already shown.
    m_size->setVisible(values.size >= 1);
    m_size->setText(values.size >= 1 ? TaskDetailText::byteSize(values.size) : QString());
    // An absent path and an empty one are treated alike: the line is hidden and keeps its earlier
    // text.
    const bool path = values.path && !values.path->isEmpty();
    m_path->setVisible(path);
    if (path)
        m_path->setName(*values.path);
    restyle();
}

QString DetailAssetRow::sizeText() const
{
    // isHidden tells what setValues chose even while the sheet itself is not on screen, when
    // isVisible would be false.
    return m_size->isHidden() ? QString() : m_size->text();
}

bool DetailAssetRow::showsPath() const
{
    return !m_path->isHidden();
}

void DetailAssetRow::restyle()
{
    SheetParts::setTextColor(m_status, UiTone::color(palette(), m_values.tone));
    m_path->setColor(UiTone::secondary(palette()));
}

void DetailAssetRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_status is null until the constructor creates it, and restyle needs it.
    if (event->type() == QEvent::PaletteChange && m_status)
        restyle();
}

} // namespace quillmer
