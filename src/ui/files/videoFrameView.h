#pragma once

#include <QImage>
#include <QWidget>

namespace quillmer {

// The picture of a playing video: the frame it was last given, scaled to fit with its aspect kept,
// on black. It can leave its window for the whole screen and come back.
class VideoFrameView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFrameView(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    void clear();
    const QImage& frame() const { return m_frame; }

    void setFullScreen(bool fullScreen);

signals:
    // A new frame is shown (a null image once cleared).
    void frameChanged(const QImage& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
    Qt::WindowFlags m_flagsInWindow;
    QPoint m_placeInWindow;
};

} // namespace quillmer
