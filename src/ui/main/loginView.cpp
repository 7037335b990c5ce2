/*
 * Draws the sign-in screen and drives its two stages, the form and the authenticator step. Input
 * goes from the fields through coroutines to the model, and the model's signals bring busy and
 * error texts back to two refresh methods that derive what is enabled and what the message line
 * says. One optional step decides which stage is shown, and it changes in a single setter that
 * swaps the widgets and refreshes both. The coroutines copy what they need before waiting and test
 * a guarded pointer afterwards, since the view may be deleted while an answer is under way.
 */
#include "ui/main/loginView.h"

#include "api/macSyncAPI.h"
#include "api/macSyncAPIError.h"
#include "app/appModel.h"
#include "base/errorText.h"
#include "base/text.h"
#include "system/updateEnvironment.h"
#include "system/updatePrompts.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/shareFileChooser.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/mfaCard.h"
#include "ui/main/signInRules.h"
#include "ui/main/spinnerButton.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmer {

namespace {

// Read by prefill() and again after an import, so in both cases the field shows what the defaults
// hold.
const QString apiBaseURLKey = QStringLiteral("apiBaseURL");
const QString lastLoginUsernameKey = QStringLiteral("lastLoginUsername");
// In logical pixels. The label's fixed size and the tile drawn for it both use this edge, so they
// have to change together.
constexpr int iconEdge = 96;

// The caption font is derived from the parent's font, so the parent has to carry the right font
// before this is called.
QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    QLabel* label = UiStyle::plainLabel(text, parent);
    label->setFont(TypeScale::caption(parent->font()));
    UiStyle::setTone(*label, UiTone::Role::secondary);
    return label;
}

// The window's icon on a tile with rounded corners; a plain tile where the window has none.
QPixmap roundedIcon(const QIcon& icon, const QColor& fallback, qreal ratio)
{
    // The pixmap is allocated in device pixels while the painter works in logical ones: at a ratio
    // of 2 it is 192 by 192, yet the drawing below still covers 0 to 96. Without the ratio set on
    // the next line, the drawing would fill only the top left quarter.
    QPixmap tile(QSize(iconEdge, iconEdge) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, iconEdge, iconEdge), 22, 22);
    // The clip has to be set before either branch paints, as it is what rounds the corners of both
    // the fallback fill and the icon.
    p.setClipPath(clip);
    if (icon.isNull()) {
        p.fillRect(QRectF(0, 0, iconEdge, iconEdge), fallback);
        QFont mark;
        mark.setPixelSize(iconEdge / 2);
        mark.setBold(true);
        p.setFont(mark);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, iconEdge, iconEdge), Qt::AlignCenter, QStringLiteral("q"));
    } else {
        icon.paint(&p, QRect(0, 0, iconEdge, iconEdge));
    }
    return tile;
}

} // namespace

// Builds both stages at once and shows the form; setStep() later only swaps their visibility. The
// signals are connected after the widgets exist, because the slots use nearly all of them.
LoginView::LoginView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("loginView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);
    // This stretch and its twin at the end share the spare height, which keeps the content centred
    // vertically whichever stage is shown.
    column->addStretch(1);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("appIcon"));
    m_icon->setFixedSize(iconEdge, iconEdge);
    m_icon->setAccessibleName(QStringLiteral("quillmer"));
    auto* shadow = new QGraphicsDropShadowEffect(m_icon);
    shadow->setColor(QColor(0, 0, 0, 46));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    m_icon->setGraphicsEffect(shadow);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);

    QLabel* title = UiStyle::plainLabel(QStringLiteral("quillmer"), this);
    title->setFont(TypeScale::largeTitle(font()));
    column->addWidget(title, 0, Qt::AlignHCenter);

    QLabel* version = UiStyle::plainLabel(SignInRules::versionCaption(model.updatePrompts().localVersion()), this);
    version->setObjectName(QStringLiteral("versionCaption"));
    UiStyle::setTone(*version, UiTone::Role::secondary);
    column->addWidget(version, 0, Qt::AlignHCenter);

    // The sign-in form.
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("loginForm"));
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    auto* fields = new QWidget(m_form);
    // The fixed width resizes the widget at once, so fields->width() already answers 360 when the
    // note's height is worked out below.
    fields->setFixedWidth(360);
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(10);
    // Adds a caption and its field to the column and returns the field. The caption is also the
    // accessible name, so a screen reader announces the field even when the placeholder is empty,
    // as it is for the URL.
    const auto addField = [&](const QString& label, const QString& name, const QString& placeholder) {
        QLabel* caption = fieldLabel(label, fields);
        fieldColumn->addWidget(caption);
        auto* edit = new QLineEdit(fields);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(label);
        caption->setBuddy(edit);
        fieldColumn->addWidget(edit);
        return edit;
    };
    m_username = addField(QStringLiteral("用户名"), QStringLiteral("usernameField"), QStringLiteral("用户名"));
    m_password = addField(QStringLiteral("密码"), QStringLiteral("passwordField"), QStringLiteral("密码"));
    m_password->setEchoMode(QLineEdit::Password);
    m_apiURL = addField(QStringLiteral("API 地址（可手改）"), QStringLiteral("apiURLField"), QString());
    QLabel* note = UiStyle::plainLabel(
        QStringLiteral("不内置默认地址。登录时自动补全 https://；非空会写入本机（退出后再开仍保留）。"), fields);
    note->setObjectName(QStringLiteral("apiNote"));
    note->setFont(TypeScale::caption2(font()));
    note->setWordWrap(true);
    UiStyle::setTone(*note, UiTone::Role::tertiary);
    // The column gives a wrapped label one line's height unless it asks for what its lines need.
    note->setMinimumHeight(std::max(0, note->heightForWidth(fields->width())));
    fieldColumn->addWidget(note);
    form->addWidget(fields, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    m_import = new QPushButton(QStringLiteral("导入配置…"), m_form);
    m_import->setObjectName(QStringLiteral("importButton"));
    // With autoDefault the focused button clicks itself on Return. Without it the key would travel
    // up to keyPressEvent() and sign in instead of importing.
    m_import->setAutoDefault(true);
    buttons->addWidget(m_import);
    m_signIn = new SpinnerButton(QStringLiteral("登录"), m_form);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setMinimumWidth(120);
    m_signIn->setAutoDefault(true);
    m_signIn->setDefault(true);
    buttons->addWidget(m_signIn);
    buttons->addStretch();
    form->addLayout(buttons);
    column->addWidget(m_form, 0, Qt::AlignHCenter);

    m_mfa = new MfaCard(this);
    m_mfa->hide();
    column->addWidget(m_mfa, 0, Qt::AlignHCenter);

    m_message = UiStyle::plainLabel(QString(), this);
    m_message->setObjectName(QStringLiteral("messageLine"));
    m_message->setFont(TypeScale::caption(font()));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The width is fixed so that refreshMessageLine() can ask how high the wrapped text gets at
    // exactly this width.
    m_message->setFixedWidth(360);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    m_help = UiStyle::plainLabel(SignInRules::helpLine(UpdateEnvironment::fromBuild().siteRoot.host()), this);
    m_help->setObjectName(QStringLiteral("helpLine"));
    m_help->setFont(TypeScale::caption(font()));
    m_help->setAlignment(Qt::AlignCenter);
    m_help->setWordWrap(true);
    m_help->setFixedWidth(360);
    UiStyle::setTone(*m_help, UiTone::Role::secondary);
    m_help->setMinimumHeight(std::max(0, m_help->heightForWidth(m_help->width())));
    column->addWidget(m_help, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // textChanged also fires for setText(), so filling the fields from storage or an import
    // updates the sign-in button just as typing does.
    for (QLineEdit* edit : {m_username, m_password, m_apiURL})
        connect(edit, &QLineEdit::textChanged, this, &LoginView::refreshControls);
    // returnPressed is emitted while the field handles the key, before the event reaches
    // keyPressEvent() of this view. The check there therefore sees the committed URL.
    connect(m_apiURL, &QLineEdit::returnPressed, this, &LoginView::commitURLField);
    connect(m_import, &QPushButton::clicked, this, [this] { importShare(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { doLogin(); });
    connect(m_mfa, &MfaCard::backRequested, this, &LoginView::leaveMfaStep);
    connect(m_mfa, &MfaCard::confirmRequested, this, [this] { doMfaConfirm(); });
    connect(m_mfa, &MfaCard::copyRequested, this, &LoginView::copyOtpauthLink);
    connect(&model, &AppModel::busyMessageChanged, this, &LoginView::refreshControls);
    connect(&model, &AppModel::errorMessageChanged, this, &LoginView::refreshMessageLine);
    // The shown error passes through the privacy display, so a changed setting may alter its text
    // although the error itself stayed the same.
    connect(&model, &AppModel::settingsChanged, this, &LoginView::refreshMessageLine);

    // No signal has fired yet, so the first state of the controls and the message line is set by
    // hand.
    refreshControls();
    refreshMessageLine();
}

bool LoginView::isBusy() const
{
    // Any busy text of the model counts, including one set by work that this view did not start.
    return m_model.busyMessage().has_value();
}

bool LoginView::signInEnabled() const
{
    return SignInRules::signInEnabled(m_username->text(), m_password->text(), m_apiURL->text(), isBusy());
}

void LoginView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Drawn on each show and not in the constructor, because the window and its pixel ratio depend
    // on where the view has been placed by then.
    refreshIcon();
    if (!event->spontaneous()) {
        // Typing goes to the form at once: the user name, or the password when the name is there.
        focusFirstEmptyField();
        // Must follow the focus call: prefill() moves on to the password only if it finds the
        // focus on the user name. The coroutine runs without being awaited here and guards itself
        // against the view's end.
        prefill();
    }
}

void LoginView::focusFirstEmptyField()
{
    // During the authenticator step the form is hidden, and setStep() has given the focus to the
    // card.
    if (m_step)
        return;
    QLineEdit* target = m_username->text().isEmpty() ? m_username : m_password;
    target->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> LoginView::prefill()
{
    // Cleared by Qt when the view is deleted. It is tested after each wait and before any member
    // is touched.
    const QPointer<LoginView> self(this);
    co_await m_model.reloadPersistedAPIBaseURLIfNeeded();
    if (!self)
        co_return;
    // Only empty fields are filled (a field holding spaces counts as filled), with the values as
    // stored.
    if (m_apiURL->text().isEmpty())
        m_apiURL->setText(m_model.defaults().string(apiBaseURLKey).value_or(QString()));
    // Example: with both fields empty the focus starts on the user name. A stored name fills the
    // field and sends the focus to the password; with nothing stored the focus stays where it is.
    if (m_username->text().isEmpty()) {
        m_username->setText(m_model.defaults().string(lastLoginUsernameKey).value_or(QString()));
        // The stored name filled in while the user had not begun typing: on to the password.
        if (!m_username->text().isEmpty() && focusWidget() == m_username)
            m_password->setFocus(Qt::OtherFocusReason);
    }
    if (m_password->text().isEmpty()) {
        // The test after this wait asks for self first, since m_password can be read only while
        // the view exists, and then looks at the field again because its text may have changed
        // meanwhile.
        const std::optional<QString> stored = co_await m_model.storedLoginPassword();
        if (self && stored && m_password->text().isEmpty())
            m_password->setText(*stored);
    }
}

void LoginView::refreshIcon()
{
    QIcon icon = window()->windowIcon();
    if (icon.isNull())
        icon = QApplication::windowIcon();
    m_icon->setPixmap(roundedIcon(icon, palette().color(QPalette::Highlight), devicePixelRatioF()));
}

void LoginView::keyPressEvent(QKeyEvent* event)
{
    // The fields leave Return to their parent: it runs the screen's main button, as a dialog's
    // default button would.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even if neither branch below acts, so a Return that cannot sign in or confirm does
    // not go on to the parent widgets.
    event->accept();
    if (m_step) {
        if (m_mfa->confirmEnabled())
            doMfaConfirm();
    } else if (signInEnabled()) {
        doLogin();
    }
}

void LoginView::commitURLField()
{
    // The field takes over whatever the model answers, which may differ from what was typed.
    // Setting the text also runs refreshControls() if it changed.
    m_apiURL->setText(m_model.commitAPIBaseURL(m_apiURL->text()));
}

QCoro::Task<> LoginView::doLogin()
{
    // In the form a hint takes precedence over an error in refreshMessageLine(). An old import
    // hint left standing would cover the error of a failed sign-in.
    setShareHint(std::nullopt);
    // login() is given just the name and the password, so the URL in the field has to reach the
    // model first.
    commitURLField();
    QPointer<LoginView> self(this);
    AppModel& model = m_model;
    QString username = m_username->text();
    QString password = m_password->text();
    const std::optional<LoginResult> result = co_await model.login(username, password);
    // Without a result there is no step to show, and the view stays as it is.
    if (!self || !result)
        co_return;
    if (const std::optional<MfaStep> step = MfaStep::fromResult(*result)) {
        // The code is emptied before the card appears, so nothing typed for an earlier step is
        // left in it.
        m_mfa->clearCode();
        setStep(step);
    }
}

QCoro::Task<> LoginView::doMfaConfirm()
{
    if (!m_step)
        co_return;
    // Step, code, name and password are copied before the wait. The user may go back and edit the
    // fields meanwhile, and the sign-in must finish with the values it was started with.
    const MfaStep step = *m_step;
    const QString code = text::trimmed(m_mfa->code());
    const QString username = m_username->text();
    const QString password = m_password->text();
    QPointer<LoginView> self(this);
    AppModel& model = m_model;
    model.setErrorMessage(std::nullopt);
    model.setBusyMessage(SignInRules::confirmingText);

    QString path = step.confirmPath();
    QString pending = step.pending;
    QString sentCode = code;
    std::optional<LoginResult> result;
    std::exception_ptr failure;
    try {
        result = co_await model.api().postMfa(path, pending, sentCode);
    } catch (...) {
        // The exception is kept and not handled here, so that a failed request also reaches the
        // line below that ends the busy message.
        failure = std::current_exception();
    }
    bool ok = false;
    // A confirmation answered with the other step (set-up done, now verify) is progress, not a
    // failure: the new step is shown fresh.
    std::optional<MfaStep> stepChange;
    if (failure) {
        model.setErrorMessage(errorText(MacSyncAPIError::fromTransport(failure)));
    } else if (const std::optional<MfaStep> next = MfaStep::fromResult(*result); next && next->kind != step.kind) {
        stepChange = next;
    } else {
        // No failure means the request assigned result, so it can be dereferenced. An answer
        // asking for the same kind of step also comes here; if the model does not accept it as a
        // sign-in, the end of this method takes over its new token.
        const LoginResult confirmed = *result;
        ok = co_await model.applyMfaLoginResult(confirmed, username, password);
    }
    // Comes before the test of self because the busy text belongs to the model. Returning first
    // would leave the model busy after the view has gone.
    model.setBusyMessage(std::nullopt);
    if (!self)
        co_return;
    if (ok) {
        setStep(std::nullopt);
        m_mfa->clearCode();
        co_return;
    }
    if (stepChange) {
        // A user who went back meanwhile stays on the form.
        if (m_step) {
            m_mfa->clearCode();
            // A copy confirmation belongs to the step being replaced, so it must not stay on the
            // card for the next one.
            setShareHint(std::nullopt);
            setStep(stepChange);
        }
        co_return;
    }
    // Another step answers a confirmation with a new pending token, and the old one is spent:
    // the next try must send the new one. A user who went back meanwhile stays on the form.
    if (result && m_step) {
        if (const std::optional<MfaStep> next = MfaStep::fromResult(*result))
            setStep(next);
    }
}

QCoro::Task<> LoginView::importShare()
{
    setShareHint(std::nullopt);
    m_model.setErrorMessage(std::nullopt);
    // The open dialog and the read answer later, and the view may go meanwhile. A file that
    // never answers (a pipe nobody writes, a dead mount) holds nothing up: the user may import
    // again, and this import then ends without a word whenever the file answers.
    const QPointer<LoginView> self(this);
    AppModel& model = m_model;
    // Example: import 1 waits on a file that does not answer, and the user starts import 2. When
    // file 1 answers at last, its turn 1 no longer equals m_importTurn 2, and it stops.
    const quint64 turn = ++m_importTurn;
    const auto current = [&self, turn] { return self && self->m_importTurn == turn; };
    // Copied into the coroutine, so a chooser set while this import waits applies to the next one.
    const ShareConfigIO::ChooseFile standIn = m_chooser;
    QWidget* over = this;
    const ShareConfigIO::FileDialog dialog = ShareConfigIO::importDialog();
    const std::optional<QString> path = co_await ShareFileChooser::choose(over, dialog, standIn);
    if (!path || !current())
        co_return;
    std::optional<QuillmerShareConfig> valid;
    std::optional<QString> failure;
    try {
        const QString chosen = *path;
        const QuillmerShareConfig imported = co_await model.readShareConfig(chosen);
        // Tested between reading and applying, so that an overtaken import does not write its
        // configuration into the model after a newer one.
        if (!current())
            co_return;
        valid = co_await model.applyShareConfig(imported);
    } catch (const Error& error) {
        // Only remembered here: an overtaken import has to pass the test below before its error
        // may show.
        failure = error.description();
    }
    if (!current())
        co_return;
    if (failure) {
        model.setErrorMessage(failure);
        co_return;
    }
    m_username->setText(valid->username);
    m_password->setText(valid->password);
    // Taken from the defaults and not from the imported value, so the field shows the URL as it is
    // stored.
    m_apiURL->setText(m_model.defaults().string(apiBaseURLKey).value_or(QString()));
    setShareHint(SignInRules::importHint(valid->username, valid->api_base_url));
}

void LoginView::leaveMfaStep()
{
    // An empty m_step also tells a confirmation still under way not to bring up a further step
    // when its answer comes.
    setStep(std::nullopt);
    m_mfa->clearCode();
    m_model.setErrorMessage(std::nullopt);
}

void LoginView::copyOtpauthLink()
{
    // Only a set-up step has a link to offer; for another kind, or for none, the clipboard stays
    // untouched.
    if (!m_step || m_step->kind != MfaStep::Kind::setup)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_step->otpauthUri);
    setShareHint(SignInRules::copiedHint);
}

void LoginView::setStep(const std::optional<MfaStep>& step)
{
    // Stored before anything else, as both refresh calls at the end read m_step, directly or
    // through the widgets' state.
    m_step = step;
    if (step)
        m_mfa->setStep(*step);
    m_form->setVisible(!step);
    m_mfa->setVisible(step.has_value());
    m_help->setVisible(!step);
    // Done after the card is made visible, so that typing goes to the card at once.
    if (step)
        m_mfa->setFocus();
    refreshControls();
    refreshMessageLine();
}

void LoginView::setShareHint(const std::optional<QString>& hint)
{
    m_shareHint = hint;
    // The step shows the copy confirmation itself: the hint line below is hidden while it is up.
    m_mfa->setCopyHint(hint == SignInRules::copiedHint ? hint : std::nullopt);
    refreshMessageLine();
}

void LoginView::refreshControls()
{
    const bool busy = isBusy();
    m_import->setEnabled(!busy);
    m_signIn->setBusy(busy);
    // Set after setBusy(), so the sign-in rules have the last word on whether the button can be
    // pressed.
    m_signIn->setEnabled(signInEnabled());
    m_mfa->setBusy(busy);
}

void LoginView::refreshMessageLine()
{
    const std::optional<QString> error = PrivacyDisplay::shownErrorMessage(m_model, PrivacySource::of(m_model));
    // A hint wins over an error in the form. During a step the hint is skipped here, and an error
    // can still show below the card.
    if (m_shareHint && !m_step) {
        m_message->setText(*m_shareHint);
        m_message->setFont(TypeScale::caption(font()));
        UiStyle::setTone(*m_message, UiTone::Role::secondary);
        m_message->show();
    } else if (error) {
        m_message->setText(*error);
        UiStyle::setTone(*m_message, UiTone::Role::red);
        m_message->show();
    } else {
        m_message->clear();
        // A hidden label takes no room in the column, so the help line moves up when there is
        // nothing to say.
        m_message->hide();
    }
    // A centred label in a column gets the height of one line unless it asks for the height
    // its wrapped text needs (an empty label answers -1: no minimum then).
    m_message->setMinimumHeight(std::max(0, m_message->heightForWidth(m_message->width())));
}

} // namespace quillmer
