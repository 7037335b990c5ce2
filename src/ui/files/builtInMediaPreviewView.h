#pragma once

#include "ui/files/mediaPreviewController.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace quillmer {

class ImageCanvas;
class PrivacyRedactedName;
class PrivacySource;
class PagerDots;
class StageMessage;
class VideoPlayerPane;

// The built-in media viewer: a header with the file's name and path, the position among the
// items, "在文件管理器中显示" and "完成"; the stage (a video with our own controls, a picture fitted
// whole, or a line saying why there is neither); and, for two items or more, a pager. It shows
// the controller's current item and follows the controller: a new present starts again from
// the new first item, the pager moves the position. In privacy mode names and paths are masked
// (the name shows while hovered) and pictures are not even decoded; videos still play.
class BuiltInMediaPreviewView : public QWidget {
    Q_OBJECT
public:
    enum class StageKind { nothing, video, imageLoading, image, imageFailed, imageSilent, imageHidden, unsupported };

    // Follows privacy mode from `privacy` while open.
    BuiltInMediaPreviewView(MediaPreviewController& controller, const PrivacySource& privacy,
                            QWidget* parent = nullptr);
    ~BuiltInMediaPreviewView() override;

    StageKind stageKind() const { return m_stageKind; }
    PrivacyRedactedName* titleLabel() const { return m_title; }
    PrivacyRedactedName* pathLabel() const { return m_path; }
    QLabel* counterLabel() const { return m_counter; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* doneButton() const { return m_done; }
    PagerDots* dots() const { return m_dots; }
    QWidget* pagerRow() const { return m_pager; }
    StageMessage* stageMessage() const { return m_message; }
    VideoPlayerPane* videoPane() const { return m_video; }
    ImageCanvas* imageCanvas() const { return m_canvas; }

    // The header's title before masking: the current file's name, "预览" without one.
    static QString headerTitle(const std::optional<MediaPreviewController::Item>& current);

signals:
    // An image finished decoding or failed (tests wait on it).
    void imageSettled();

private:
    void rebuildPager();
    void refreshHeader();
    void loadCurrent();
    void showMessage(StageKind kind);
    void followPrivacy();

    MediaPreviewController& m_controller;
    const PrivacySource& m_privacy;
    quint64 m_generation = 0;
    StageKind m_stageKind = StageKind::nothing;
    PrivacyRedactedName* m_title;
    PrivacyRedactedName* m_path;
    QLabel* m_counter;
    QPushButton* m_reveal;
    QPushButton* m_done;
    QStackedWidget* m_stage;
    StageMessage* m_message;
    VideoPlayerPane* m_video;
    ImageCanvas* m_canvas;
    QWidget* m_pagerDivider;
    QWidget* m_pager;
    QPushButton* m_previous;
    QPushButton* m_next;
    PagerDots* m_dots;
};

} // namespace quillmer
