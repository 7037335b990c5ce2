/*
 * Plays a file through GStreamer's playbin into a plain QWidget. open() builds a sink bin that
 * brings each picture to 32-bit pixels at the widget's size, and its app sink calls newSample on a
 * streaming thread. There the picture is copied, stored under the widget's mutex and announced by
 * a queued call, so painting and onFrame stay on the GUI thread. The end of the file arrives
 * through a sync handler on the bus and is passed on in the same queued way.
 */
#include "mediaCandidate.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdio>

namespace {

// Paints the latest frame GStreamer's streaming thread handed over; that thread never waits for
// the GUI thread: it replaces the frame under a lock and posts the news, which the GUI thread takes
// as a frame arrived (as a QVideoSink's frame signal arrives) and a paint to come.
class FrameWidget : public QWidget {
public:
    // Qt then skips erasing the background, so paintEvent has to cover the widget itself.
    FrameWidget() { setAttribute(Qt::WA_OpaquePaintEvent); }

    std::function<void()> onFrame;

    // On the streaming thread.
    void hand(QImage frame)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_latest = std::move(frame);
        }
        // Each frame handed over gives one onFrame, but update() merges: two frames posted before
        // the GUI thread reaches its events give two onFrame calls and perhaps a single paint, of
        // the second frame.
        QMetaObject::invokeMethod(
            this,
            [this] {
                update();
                if (onFrame)
                    onFrame();
            },
            Qt::QueuedConnection);
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_latest = {};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage frame;
        {
            QMutexLocker lock(&m_mutex);
            // QImage shares its pixels, so this copy is cheap and the drawing below runs without
            // the lock.
            frame = m_latest;
        }
        QPainter painter(this);
        if (frame.isNull()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        painter.drawImage(0, 0, frame);
    }

private:
    QMutex m_mutex;
    QImage m_latest;
};

class GstAppSinkCandidate : public MediaCandidate {
public:
    GstAppSinkCandidate()
    {
        gst_init(nullptr, nullptr);
        // Looks up the candidate's onFrame at each call, so the caller may replace or clear it
        // between openings.
        m_widget.onFrame = [this] {
            if (onFrame)
                onFrame();
        };
    }
    // Runs before m_widget is destroyed, so no streaming thread can still be handing frames to it.
    ~GstAppSinkCandidate() override { close(); }

    QWidget* widget() override { return &m_widget; }

    void open(const QString& path) override
    {
        // Scaled to the widget's size (borders kept), then converted, on the streaming thread.
        const QByteArray sinkDescription = QStringLiteral("videoscale ! videoconvert ! "
                                                          "video/x-raw,format=BGRx,width=%1,height=%2,"
                                                          "pixel-aspect-ratio=1/1 ! appsink name=sink")
                                               .arg(m_widget.width())
                                               .arg(m_widget.height())
                                               .toUtf8();
        GError* error = nullptr;
        // TRUE gives the bin a ghost pad for the unlinked input of videoscale, which playbin needs
        // to connect to it.
        GstElement* sinkBin = gst_parse_bin_from_description(sinkDescription.constData(), TRUE, &error);
        if (!sinkBin) {
            std::fprintf(stderr, "gstreamer: %s\n", error ? error->message : "no sink");
            g_clear_error(&error);
            return;
        }
        GstElement* sink = gst_bin_get_by_name(GST_BIN(sinkBin), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GstAppSinkCandidate::newSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_object_unref(sink);

        m_pipeline = gst_element_factory_make("playbin", nullptr);
        // The property takes a URI, not a path: a space in a file name becomes %20 here.
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        g_object_set(m_pipeline, "uri", uri.constData(), "video-sink", sinkBin, nullptr);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, &GstAppSinkCandidate::busMessage, this, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }

    void close() override
    {
        if (!m_pipeline)
            return;
        // Going to the null state waits for the streaming threads to finish. It has to come before
        // the unref, and before clear(), or a late frame could fill the widget again.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_widget.clear();
    }

private:
    // On the streaming thread.
    static GstFlowReturn newSample(GstAppSink* sink, gpointer self)
    {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            // The view borrows the mapped memory and takes its stride from the frame, as rows may
            // be padded. BGRx bytes are what Format_RGB32 holds on a little-endian machine.
            const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                              GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                              GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
            // The deep copy is needed because the pixels are no longer valid after the unmap
            // below.
            static_cast<GstAppSinkCandidate*>(self)->m_widget.hand(view.copy());
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // On whichever thread posts the message.
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer self)
    {
        auto* candidate = static_cast<GstAppSinkCandidate*>(self);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            QMetaObject::invokeMethod(
                &candidate->m_widget,
                [candidate] {
                    if (candidate->onEnd)
                        candidate->onEnd();
                },
                Qt::QueuedConnection);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            // An error is only printed and onEnd does not follow, so a caller waiting for the end
            // needs its own time limit.
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::fprintf(stderr, "gstreamer: %s\n", error ? error->message : "error");
            g_clear_error(&error);
        }
        // Nothing pops messages from this bus, so keeping them would only make its queue grow.
        return GST_BUS_DROP;
    }

    FrameWidget m_widget;
    GstElement* m_pipeline = nullptr;
};

} // namespace

std::unique_ptr<MediaCandidate> makeGstAppSinkCandidate()
{
    return std::make_unique<GstAppSinkCandidate>();
}
