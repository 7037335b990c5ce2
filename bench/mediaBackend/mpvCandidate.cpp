/*
 * Plays a file with libmpv and paints it in a plain QWidget. start() makes a new mpv core with a
 * render context and asks for the file; stop() takes both down. mpv's two callbacks only post
 * queued calls: one leads to renderUpdate(), which marks a frame as due and requests a paint, the
 * other to drainEvents(), which empties mpv's event queue and reports the end of the file. The
 * handles and the due flag are therefore used on the GUI thread alone and need no lock.
 */
#include "mediaCandidate.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <mpv/client.h>
#include <mpv/render.h>

#include <clocale>
#include <cstdio>

namespace {

// Draws with mpv's software renderer into an image of the widget's size when the widget paints,
// as a QOpenGLWidget would render mpv's OpenGL output in paintGL: mpv's own threads only say
// that a new frame is due; the GUI thread renders and paints it.
class MpvWidget : public QWidget {
public:
    MpvWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // mpv refuses to start unless numbers are formatted the C way; QApplication set the
        // user's locale.
        std::setlocale(LC_NUMERIC, "C");
    }
    // The callbacks hold a bare pointer to this widget, so mpv has to be gone before the widget
    // is.
    ~MpvWidget() override { stop(); }

    std::function<void()> onFrame;
    std::function<void()> onEnd;

    void start(const QString& path)
    {
        m_mpv = mpv_create();
        // With vo=libmpv the picture goes to the render context instead of a window of mpv's own;
        // the null audio fallback lets playback go on where no sound device opens.
        mpv_set_option_string(m_mpv, "vo", "libmpv");
        mpv_set_option_string(m_mpv, "hwdec", "no");
        mpv_set_option_string(m_mpv, "idle", "yes");
        mpv_set_option_string(m_mpv, "audio-fallback-to-null", "yes");
        // On failure m_mpv stays set, and stop() still frees it.
        if (mpv_initialize(m_mpv) < 0) {
            std::fprintf(stderr, "mpv could not start\n");
            return;
        }
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
            std::fprintf(stderr, "mpv's software renderer could not start\n");
            return;
        }
        // mpv forbids calling its API from inside this callback, hence the queued call.
        mpv_render_context_set_update_callback(
            m_render,
            [](void* self) {
                auto* w = static_cast<MpvWidget*>(self);
                QMetaObject::invokeMethod(
                    w, [w] { w->renderUpdate(); }, Qt::QueuedConnection);
            },
            this);
        mpv_set_wakeup_callback(
            m_mpv,
            [](void* self) {
                auto* w = static_cast<MpvWidget*>(self);
                QMetaObject::invokeMethod(
                    w, [w] { w->drainEvents(); }, Qt::QueuedConnection);
            },
            this);
        const QByteArray file = path.toUtf8();
        // As a separate string in a null-terminated list, the path needs no quoting. Loading goes
        // on after the call returns, and a failure shows up in drainEvents().
        const char* command[] = {"loadfile", file.constData(), nullptr};
        mpv_command_async(m_mpv, 0, command);
    }

    void stop()
    {
        // The render context must be freed before the core it belongs to. Queued calls that arrive
        // afterwards find null handles and do nothing. m_image is kept, so the last picture stays
        // until the next file's first frame.
        if (m_render)
            mpv_render_context_free(m_render);
        m_render = nullptr;
        if (m_mpv)
            mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        m_frameDue = false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A paint without a new frame, such as after the window is uncovered, draws the stored
        // image again and does not call onFrame. Since this is a flag and not a count, two updates
        // before one paint count as one frame.
        if (m_render && m_frameDue) {
            m_frameDue = false;
            if (m_image.size() != size())
                m_image = QImage(size(), QImage::Format_RGBX8888);
            int pixels[2] = {m_image.width(), m_image.height()};
            size_t stride = size_t(m_image.bytesPerLine());
            // rgb0 is four bytes a pixel in the order of Format_RGBX8888, so a 640 pixel wide
            // image has a stride of 2,560 bytes. mpv scales the video to the given size.
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixels},
                                         {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("rgb0")},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            if (mpv_render_context_render(m_render, params) >= 0 && onFrame)
                onFrame();
        }
        if (m_image.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(0, 0, m_image);
    }

private:
    void renderUpdate()
    {
        if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) {
            m_frameDue = true;
            update();
        }
    }

    void drainEvents()
    {
        // One wakeup may stand for several events, so this reads on until none is left; the
        // timeout of 0 never blocks the GUI thread. m_mpv is tested each round because onEnd may
        // call stop().
        while (m_mpv) {
            mpv_event* event = mpv_wait_event(m_mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            if (event->event_id == MPV_EVENT_END_FILE) {
                const auto* end = static_cast<mpv_event_end_file*>(event->data);
                // Other reasons, such as a stopped file, end silently.
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    std::fprintf(stderr, "mpv: %s\n", mpv_error_string(end->error));
                else if (end->reason == MPV_END_FILE_REASON_EOF && onEnd)
                    onEnd();
            }
        }
    }

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    bool m_frameDue = false;
    QImage m_image;
};

class MpvCandidate : public MediaCandidate {
public:
    MpvCandidate()
    {
        m_widget.onFrame = [this] {
            if (onFrame)
                onFrame();
        };
        m_widget.onEnd = [this] {
            if (onEnd)
                onEnd();
        };
    }
    QWidget* widget() override { return &m_widget; }
    void open(const QString& path) override { m_widget.start(path); }
    void close() override { m_widget.stop(); }

private:
    MpvWidget m_widget;
};

} // namespace

std::unique_ptr<MediaCandidate> makeMpvCandidate()
{
    return std::make_unique<MpvCandidate>();
}
