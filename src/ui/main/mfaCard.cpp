/*
 * Builds the card for one authenticator step and keeps its confirm button in line with the typed
 * code. The constructor lays out the controls and wires them; setStep() then fills in the texts
 * and decides whether the link and its copy button are shown. Each edit of the code and each
 * setBusy() ends in refreshConfirm(), which asks SignInRules whether the button may be pressed.
 * Clicks leave the card as signals only, so the owner reads code() and calls setBusy(),
 * setCopyHint() and clearCode() in return.
 */
#include "ui/main/mfaCard.h"

#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/signInRules.h"
#include "ui/main/spinnerButton.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace quillmer {

MfaCard::MfaCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("mfaCard"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_title = UiStyle::plainLabel(QString(), this);
    m_title->setObjectName(QStringLiteral("mfaTitle"));
    m_title->setFont(TypeScale::headline(font()));
    column->addWidget(m_title);

    m_instruction = UiStyle::plainLabel(QString(), this);
    m_instruction->setObjectName(QStringLiteral("mfaInstruction"));
    m_instruction->setFont(TypeScale::callout(font()));
    m_instruction->setWordWrap(true);
    UiStyle::setTone(*m_instruction, UiTone::Role::secondary);
    column->addWidget(m_instruction);

    // The link is one long word: it wraps anywhere, and the box grows to show it whole.
    m_link = new QTextEdit(this);
    m_link->setObjectName(QStringLiteral("mfaLink"));
    m_link->setReadOnly(true);
    m_link->setAcceptRichText(false);
    m_link->setFont(TypeScale::monospaceCaption(font()));
    m_link->setWordWrapMode(QTextOption::WrapAnywhere);
    // No scroll bars are needed because the box is kept as tall as its document.
    m_link->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_link->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_link->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of being kept by the text box.
    m_link->setTabChangesFocus(true);
    // The margin is part of the document's size, so the height taken below includes it.
    m_link->document()->setDocumentMargin(8);
    m_link->viewport()->setBackgroundRole(QPalette::AlternateBase);
    m_link->setAccessibleName(QStringLiteral("otpauth 链接"));
    // Connected before any text is set, so the first link is already measured. The height is
    // rounded up: 40.2 becomes 41, where plain truncation to 40 would cut the last line. Setting
    // the height leaves the width alone, so the text does not wrap again and the signal does not
    // loop.
    connect(m_link->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) { m_link->setFixedHeight(int(std::ceil(size.height()))); });
    column->addWidget(m_link);

    auto* copyRow = new QHBoxLayout;
    copyRow->setSpacing(8);
    m_copy = new QPushButton(QStringLiteral("复制 otpauth 链接"), this);
    m_copy->setObjectName(QStringLiteral("mfaCopyButton"));
    // An auto-default button also answers Enter while it has the focus, even outside a dialog.
    m_copy->setAutoDefault(true);
    connect(m_copy, &QPushButton::clicked, this, &MfaCard::copyRequested);
    copyRow->addWidget(m_copy);
    m_copyHint = UiStyle::plainLabel(QString(), this);
    m_copyHint->setObjectName(QStringLiteral("mfaCopyHint"));
    m_copyHint->setFont(TypeScale::caption(font()));
    m_copyHint->setWordWrap(true);
    UiStyle::setTone(*m_copyHint, UiTone::Role::secondary);
    m_copyHint->hide();
    copyRow->addWidget(m_copyHint, 1);
    column->addLayout(copyRow);

    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("mfaCodeField"));
    m_code->setPlaceholderText(QStringLiteral("6 位验证码"));
    m_code->setAccessibleName(QStringLiteral("验证码"));
    m_code->setMaximumWidth(200);
    // textChanged also fires for pasted text and for clearCode(), so the button follows those too.
    connect(m_code, &QLineEdit::textChanged, this, &MfaCard::refreshConfirm);
    column->addWidget(m_code);

    auto* buttons = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("返回"), this);
    m_back->setObjectName(QStringLiteral("mfaBackButton"));
    m_back->setAutoDefault(true);
    connect(m_back, &QPushButton::clicked, this, &MfaCard::backRequested);
    buttons->addWidget(m_back);
    buttons->addStretch();
    m_confirm = new SpinnerButton(QStringLiteral("确认"), this);
    m_confirm->setObjectName(QStringLiteral("mfaConfirmButton"));
    m_confirm->setMinimumWidth(100);
    m_confirm->setAutoDefault(true);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &MfaCard::confirmRequested);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Giving the card the focus puts the cursor in the code field.
    setFocusProxy(m_code);
    // Hidden widgets are skipped, so in a verify step the order starts at the code field.
    setTabOrder(m_link, m_copy);
    setTabOrder(m_copy, m_code);
    setTabOrder(m_code, m_back);
    setTabOrder(m_back, m_confirm);
    // No edit has happened yet; this disables the button for the empty field.
    refreshConfirm();
}

// Leaves the typed code and the busy state as they are; a caller that wants an empty field for the
// new step calls clearCode().
void MfaCard::setStep(const MfaStep& step)
{
    const bool setup = step.kind == MfaStep::Kind::setup;
    m_title->setText(step.title());
    m_instruction->setText(step.instruction());
    // A verify step from MfaStep::fromResult() has an empty link, so the link of an earlier setup
    // does not stay in the hidden box.
    m_link->setPlainText(step.otpauthUri);
    m_link->setVisible(setup);
    m_copy->setVisible(setup);
    if (!setup)
        m_copyHint->hide();
}

void MfaCard::setBusy(bool busy)
{
    // The flag has to be set before refreshConfirm() reads it. The spinner button only changes its
    // drawing when busy; it is refreshConfirm() that stops further clicks.
    m_busy = busy;
    m_confirm->setBusy(busy);
    refreshConfirm();
}

void MfaCard::setCopyHint(const std::optional<QString>& hint)
{
    m_copyHint->setText(hint.value_or(QString()));
    // isVisibleTo() asks whether the copy button would show once the card does. isVisible() would
    // be false while the card itself is hidden, and the hint would be lost. Call setStep() first,
    // since it decides whether the button is there.
    m_copyHint->setVisible(hint.has_value() && m_copy->isVisibleTo(this));
}

QString MfaCard::code() const
{
    // The text as typed: spaces around it are still there, although the confirm rule counts
    // without them.
    return m_code->text();
}

void MfaCard::clearCode()
{
    m_code->clear();
}

bool MfaCard::confirmEnabled() const
{
    return SignInRules::confirmEnabled(m_code->text(), m_busy);
}

void MfaCard::refreshConfirm()
{
    m_confirm->setEnabled(confirmEnabled());
}

void MfaCard::paintEvent(QPaintEvent*)
{
    // The card: a rounded panel in the colour of input controls, set off from the window.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the one-pixel outline on whole pixels: at a width of 420 the
    // path runs from 0.5 to 419.5 and the stroke covers 0 to 420, so no side is clipped.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, palette().color(QPalette::Base));
    QColor edge = palette().color(QPalette::WindowText);
    // A faint tint of the text colour gives an edge that follows the palette, light or dark.
    edge.setAlphaF(0.12f);
    p.setPen(edge);
    p.drawPath(card);
}

} // namespace quillmer
