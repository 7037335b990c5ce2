#pragma once

#include <QWidget>

namespace quillmer {

class AppModel;
class MediaPreviewController;

// A stand-in for a screen the root view hosts but that is built elsewhere: it shows only who
// it stands for, so the shell runs whole while that screen is being written; the root view
// takes the real one through its screen factories.

// The built-in media viewer's place: the presented file's name, masked in privacy mode.
class MediaViewerPlaceholder : public QWidget {
    Q_OBJECT
public:
    MediaViewerPlaceholder(AppModel& model, MediaPreviewController& controller, QWidget* parent = nullptr);
};

} // namespace quillmer
