/*
 * Shows two single-line texts, one above the other, cut to the width at hand. The full texts stay
 * in members and the labels hold only shortened copies, so setTexts and each resize cut afresh
 * from the originals and a wider bar brings text back.
 */
#include "ui/main/uploadTargetBar.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmer {

UploadTargetBar::UploadTargetBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadTargetBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(2);
    m_target = UiStyle::plainLabel(QString(), this);
    m_target->setObjectName(QStringLiteral("uploadTargetLabel"));
    m_target->setFont(TypeScale::headline(font()));
    m_hint = UiStyle::plainLabel(QString(), this);
    m_hint->setObjectName(QStringLiteral("profileHint"));
    m_hint->setFont(TypeScale::caption(font()));
    UiStyle::setTone(*m_hint, UiTone::Role::secondary);
    for (QLabel* label : {m_target, m_hint}) {
        // Ignored keeps the text's length out of the layout's width; otherwise a long text could
        // stop the bar from shrinking.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(label);
    }
}

void UploadTargetBar::setTexts(const QString& target, const QString& hint)
{
    m_targetText = target;
    m_hintText = hint;
    m_target->setToolTip(UiStyle::plainToolTip(target));
    m_hint->setToolTip(UiStyle::plainToolTip(hint));
    elide();
}

void UploadTargetBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void UploadTargetBar::elide()
{
    // The 32 is the layout's left and right margins, 16 each, and must change with them: a bar 400
    // wide leaves 368. The floor of 40 covers very narrow bars.
    const int width = std::max(contentsRect().width() - 32, 40);
    m_target->setText(QFontMetrics(m_target->font()).elidedText(m_targetText, Qt::ElideRight, width));
    m_hint->setText(QFontMetrics(m_hint->font()).elidedText(m_hintText, Qt::ElideRight, width));
}

} // namespace quillmer
