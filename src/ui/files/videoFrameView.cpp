/*
 * Keeps the last frame and paints it centred on black. setFrame() and clear() replace the frame,
 * request a repaint and emit frameChanged(); setFullScreen() turns the widget into a window and
 * later restores the flags and position it saved.
 */
#include "ui/files/videoFrameView.h"

#include <QPainter>

namespace quillmer {

VideoFrameView::VideoFrameView(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent() must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoFrameView::setFrame(const QImage& frame)
{
    m_frame = frame;
    update();
    emit frameChanged(m_frame);
}

void VideoFrameView::clear()
{
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    update();
    emit frameChanged(m_frame);
}

void VideoFrameView::setFullScreen(bool fullScreen)
{
    // A repeated request to enter would overwrite the saved flags and position with the
    // full-screen ones.
    if (fullScreen == isFullScreen())
        return;
    if (fullScreen) {
        // A window of its own, opened where the widget is so it fills that screen.
        const QPoint onScreen = mapToGlobal(QPoint(0, 0));
        m_flagsInWindow = windowFlags() & (Qt::Window | Qt::SubWindow);
        m_placeInWindow = pos();
        setWindowFlags((windowFlags() | Qt::Window) & ~Qt::SubWindow);
        move(onScreen);
        // Changing the window flags hides the widget, so it must be shown again.
        showFullScreen();
    } else {
        setWindowFlags((windowFlags() & ~(Qt::Window | Qt::SubWindow)) | m_flagsInWindow);
        showNormal();
        move(m_placeInWindow);
    }
}

void VideoFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // A 1920×1080 frame in an 800×600 widget becomes 800×450, with 75 black rows above and below.
    const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

} // namespace quillmer
