/*
 * Ties one dialog to the controller's presented state in both directions: a change of that state
 * opens or closes the dialog, and the dialog finishing dismisses the controller.
 */
#include "shell/mediaPreviewHost.h"

#include "app/appModel.h"
#include "ui/files/mediaPreviewController.h"

#include <QDialog>
#include <QVBoxLayout>

namespace quillmer {

MediaPreviewHost::MediaPreviewHost(AppModel& model, MediaPreviewController& controller, QWidget* window,
                                   ViewerFactory viewer)
    : QObject(window)
    , m_model(model)
    , m_controller(controller)
    , m_window(window)
    , m_viewer(std::move(viewer))
    , m_signedIn(model.isLoggedIn())
{
    connect(&controller, &MediaPreviewController::presentedChanged, this, &MediaPreviewHost::follow);
    // What the viewer shows belongs to the account: signing out closes it.
    connect(&model, &AppModel::sessionChanged, this, [this] {
        const bool signedIn = m_model.isLoggedIn();
        // Only the step from signed in to signed out dismisses; a sign-in, or a session change
        // that keeps the login state, leaves the viewer alone.
        if (m_signedIn && !signedIn)
            m_controller.dismiss();
        m_signedIn = signedIn;
    });
}

void MediaPreviewHost::follow(bool presented)
{
    if (!presented) {
        if (m_dialog)
            m_dialog->close();
        return;
    }
    // A dialog that still exists is kept; the guarded pointer turns null once Qt has deleted it,
    // so a later presentation builds a new one.
    if (m_dialog)
        return;
    m_dialog = new QDialog(m_window->window());
    m_dialog->setObjectName(QStringLiteral("mediaPreviewDialog"));
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setWindowTitle(QStringLiteral("预览"));
    m_dialog->resize(820, 560);
    auto* layout = new QVBoxLayout(m_dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer(m_model, m_controller, m_dialog));
    connect(m_dialog, &QDialog::finished, this, [this] { m_controller.dismiss(); });
    m_dialog->open();
}

} // namespace quillmer
