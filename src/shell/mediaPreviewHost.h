#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quillmer {

class AppModel;
class MediaPreviewController;

// Opens the built-in media viewer as a window-modal dialog over `window` whenever the controller
// presents media, and dismisses the controller when the user closes the dialog or signs out.
class MediaPreviewHost : public QObject {
    Q_OBJECT
public:
    // Builds the viewer's content for the controller's items.
    using ViewerFactory = std::function<QWidget*(AppModel& model, MediaPreviewController& controller, QWidget* parent)>;

    MediaPreviewHost(AppModel& model, MediaPreviewController& controller, QWidget* window, ViewerFactory viewer);

    QDialog* dialog() const { return m_dialog; }

private:
    void follow(bool presented);

    AppModel& m_model;
    MediaPreviewController& m_controller;
    QWidget* m_window;
    ViewerFactory m_viewer;
    QPointer<QDialog> m_dialog;
    bool m_signedIn;
};

} // namespace quillmer
