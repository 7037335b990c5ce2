#pragma once

#include "shell/mediaPreviewHost.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quillmer {

class AppModel;
class UpdateOverlay;

// The main window's content: the sign-in screen while signed out, the main screen while signed
// in (each built anew at every switch), an empty page while start-up still reads the stored
// session, and what must be able to appear over either: the error
// alert, the new-version prompt, the update overlay and the media viewer. It keeps no state of
// its own; each of these follows the model.
class RootView : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(AppModel& model, QWidget* parent)>;
    struct Screens {
        ScreenFactory signIn; // none: LoginView
        ScreenFactory main; // none: MainSyncView with every sheet (mainScreenHooks)
        MediaPreviewHost::ViewerFactory mediaViewer; // none: the built-in viewer
    };

    explicit RootView(AppModel& model, Screens screens = {}, QWidget* parent = nullptr);

    QWidget* screen() const { return m_screen; }
    bool showsMainScreen() const { return m_shown == Shown::main; }
    QMessageBox* errorAlert() const { return m_errorAlert; }
    QMessageBox* updatePrompt() const { return m_updatePrompt; }
    UpdateOverlay* overlay() const { return m_overlay; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Shown { restoring, signIn, main };

    void chooseScreen();
    QWidget* restoringScreen();
    void followErrorMessage();
    void followUpdatePrompt();
    void followOverlay();

    AppModel& m_model;
    Screens m_screens;
    QVBoxLayout* m_layout;
    QWidget* m_screen = nullptr;
    Shown m_shown = Shown::signIn;
    UpdateOverlay* m_overlay;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_updatePrompt;
};

} // namespace quillmer
