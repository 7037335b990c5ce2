/*
 * Turns the model's session, error and update state into what the window shows. A signal only
 * prompts a follow method or chooseScreen() to read the model again and bring its widget into
 * line, which is why the same methods can also set the first state at construction. Answers travel
 * the other way: closing the alert clears the model's error, and closing the prompt lowers its
 * flag and may start the download. Screen switches and the overlay are tied, as both set whether
 * the current screen is enabled.
 */
#include "shell/rootView.h"

#include "app/appModel.h"
#include "shell/mainScreenHooks.h"
#include "ui/kit/plainText.h"
#include "ui/kit/privacyDisplay.h"
#include "shell/rootRules.h"
#include "ui/kit/privacySource.h"
#include "shell/updateOverlay.h"
#include "system/updatePrompts.h"
#include "ui/files/builtInMediaPreviewView.h"
#include "ui/files/mediaPreviewController.h"
#include "ui/main/loginView.h"
#include "ui/main/mainSyncView.h"
#include "ui/kit/mediaPreview.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmer {

RootView::RootView(AppModel& model, Screens screens, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_screens(std::move(screens))
{
    setObjectName(QStringLiteral("rootView"));
    // chooseScreen() calls its factories unchecked, and an empty std::function throws when called,
    // so the gaps are filled first.
    if (!m_screens.signIn)
        m_screens.signIn = [](AppModel& m, QWidget* p) -> QWidget* { return new LoginView(m, p); };
    if (!m_screens.main)
        m_screens.main = [](AppModel& m, QWidget* p) -> QWidget* { return new MainSyncView(m, mainScreenHooks(m), p); };
    if (!m_screens.mediaViewer)
        m_screens.mediaViewer = [](AppModel& m, MediaPreviewController& c, QWidget* p) -> QWidget* {
            return new BuiltInMediaPreviewView(c, PrivacySource::of(m), p);
        };
    // The task views and the file browser open media through the router; the viewer takes them.
    MediaPreview::setViewerHandler(
        [](const QStringList& paths) { MediaPreviewController::shared().presentReadable(paths); });
    // Other files go to the preview dialog, which masks names as the model's privacy setting says.
    MediaPreview::setModel(&model);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Must exist before the first chooseScreen(), which reads and raises it. It stays out of the
    // layout, so it can lie over the screen instead of sharing the space with it.
    m_overlay = new UpdateOverlay(this);
    new MediaPreviewHost(model, MediaPreviewController::shared(), this, m_screens.mediaViewer);

    connect(&model, &AppModel::sessionChanged, this, &RootView::chooseScreen);
    connect(&model, &AppModel::errorMessageChanged, this, &RootView::followErrorMessage);
    // An alert made before privacy mode was switched on masks its names once it is.
    connect(&model, &AppModel::settingsChanged, this, &RootView::followErrorMessage);
    UpdatePrompts& prompts = model.updatePrompts();
    connect(&prompts, &UpdatePrompts::showUpdatePromptChanged, this, &RootView::followUpdatePrompt);
    connect(&prompts, &UpdatePrompts::updateAvailableChanged, this, &RootView::followUpdatePrompt);
    connect(&prompts, &UpdatePrompts::updateDownloadingChanged, this, &RootView::followOverlay);
    connect(&prompts, &UpdatePrompts::updateDownloadProgressChanged, this, &RootView::followOverlay);
    connect(&prompts, &UpdatePrompts::updateBusyMessageChanged, this, &RootView::followOverlay);

    // The connections only report later changes, so each part is brought up to date once by hand.
    chooseScreen();
    followOverlay();
    followErrorMessage();
    followUpdatePrompt();
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The quiet launch check runs once per process, however often the window shows.
    m_model.updatePrompts().checkForUpdatesOnLaunch();
}

void RootView::chooseScreen()
{
    // A signed-in session wins over a restore in progress, and a restore over the sign-in form, so
    // that form does not flash up while the stored session is still being read.
    const Shown wanted = m_model.isLoggedIn() ? Shown::main
        : m_model.isRestoringSession()        ? Shown::restoring
                                              : Shown::signIn;
    // m_shown starts as signIn before any screen is built, so the pointer is tested too; going by
    // the state alone, a signed-out start would return here and leave the window empty.
    if (m_screen && wanted == m_shown)
        return;
    if (m_screen) {
        // The switch may be running inside a call from the old screen, so deletion waits for the
        // event loop; hiding it frees its space in the layout until then.
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_shown = wanted;
    switch (wanted) {
    case Shown::main:
        m_screen = m_screens.main(m_model, this);
        break;
    case Shown::restoring:
        m_screen = restoringScreen();
        break;
    case Shown::signIn:
        m_screen = m_screens.signIn(m_model, this);
        break;
    }
    m_layout->addWidget(m_screen);
    // isHidden() is asked because isVisible() stays false until the window itself is shown. A
    // screen built in the middle of an update starts disabled this way.
    m_screen->setEnabled(m_overlay->isHidden());
    // A new child is stacked above its siblings, so the overlay has to be lifted over it again.
    m_overlay->raise();
}

QWidget* RootView::restoringScreen()
{
    // The window's background, and after a moment one quiet line: a keyring that answers at
    // once shows nothing at all, one that asks the user to unlock it says what the wait is for.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("restoringScreen"));
    auto* column = new QVBoxLayout(page);
    auto* line = new QLabel(QStringLiteral("正在读取保存的登录…"), page);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setForegroundRole(QPalette::PlaceholderText);
    line->setVisible(false);
    column->addWidget(line);
    // With the label as context, a page destroyed within the 400 ms takes the pending call with
    // it.
    QTimer::singleShot(400, line, [line] { line->setVisible(true); });
    return page;
}

void RootView::followErrorMessage()
{
    const std::optional<QString> message = PrivacyDisplay::shownErrorMessage(m_model, PrivacySource::of(m_model));
    if (!message) {
        if (m_errorAlert)
            m_errorAlert->done(QMessageBox::Cancel);
        return;
    }
    // A second error while the box is open replaces the text in place, so alerts do not pile up.
    if (m_errorAlert) {
        m_errorAlert->setText(*message);
        return;
    }
    auto* alert = new QMessageBox(window());
    m_errorAlert = alert;
    alert->setObjectName(QStringLiteral("errorAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("提示"));
    PlainText::makePlain(*alert);
    alert->setText(*message);
    QPushButton* ok = alert->addButton(QStringLiteral("好"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    // Any way of closing the alert clears the message, so the next error can show.
    connect(alert, &QMessageBox::finished, this, [this] {
        // Dropped before the model is told: the change can lead straight back into
        // followErrorMessage(), which must not find a box that is already closing.
        m_errorAlert = nullptr;
        m_model.setErrorMessage(std::nullopt);
    });
    alert->open();
}

void RootView::followUpdatePrompt()
{
    UpdatePrompts& prompts = m_model.updatePrompts();
    const QString message = RootRules::updatePromptMessage(prompts.localVersion(), prompts.updateAvailable());
    // If the flag falls while the box is open, done() closes it with no button clicked, so the
    // finished handler below takes it as not accepted.
    if (!prompts.showUpdatePrompt()) {
        if (m_updatePrompt)
            m_updatePrompt->done(QMessageBox::Cancel);
        return;
    }
    if (m_updatePrompt) {
        m_updatePrompt->setText(message);
        return;
    }
    auto* prompt = new QMessageBox(window());
    m_updatePrompt = prompt;
    prompt->setObjectName(QStringLiteral("updatePrompt"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setIcon(QMessageBox::Information);
    prompt->setWindowTitle(QStringLiteral("发现新版本"));
    PlainText::makePlain(*prompt);
    prompt->setText(message);
    QPushButton* later = prompt->addButton(QStringLiteral("稍后"), QMessageBox::RejectRole);
    QPushButton* now = prompt->addButton(QStringLiteral("立即更新"), QMessageBox::AcceptRole);
    later->setObjectName(QStringLiteral("updateLater"));
    now->setObjectName(QStringLiteral("updateNow"));
    prompt->setDefaultButton(now);
    prompt->setEscapeButton(later);
    connect(prompt, &QMessageBox::finished, this, [this, prompt, now] {
        // The result code is opaque for buttons added by hand, so the clicked button itself is
        // compared.
        const bool accepted = prompt->clickedButton() == now;
        m_updatePrompt = nullptr;
        UpdatePrompts& updates = m_model.updatePrompts();
        updates.setShowUpdatePrompt(false);
        if (accepted)
            updates.downloadAndApplyUpdate();
    });
    prompt->open();
}

void RootView::followOverlay()
{
    const UpdatePrompts& prompts = m_model.updatePrompts();
    const bool shown = RootRules::overlayShown(prompts.updateDownloading(), prompts.updateBusyMessage());
    m_overlay->setState(prompts.updateDownloading(), prompts.updateDownloadProgress(),
                        RootRules::overlayText(prompts.updateBusyMessage()));
    // Covering the screen keeps the mouse away but not the keyboard, so the screen is disabled as
    // well.
    if (m_screen)
        m_screen->setEnabled(!shown);
    m_overlay->setVisible(shown);
    if (shown)
        m_overlay->raise();
}

} // namespace quillmer
