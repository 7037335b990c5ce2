#include "ui/files/gstVideoPlayer.h"

#include "ui/files/audioSinkProbe.h"
#include "ui/files/pipelineThread.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/video.h>

#include <atomic>
#include <string>

Q_LOGGING_CATEGORY(lcGstPlayer, "quillmer.ui.playback.gstreamer")

namespace quillmer {

struct GstVideoPlayer::Shared {
    // Guards `owner` and the frame hand-over.
    QMutex mutex;
    // The player the news goes to; cleared when it goes, so nothing arrives after that.
    GstVideoPlayer* owner = nullptr;
    QImage latest;
    // Whether a frameReady is on its way, so a busy GUI thread gets one event however many
    // frames came in between.
    bool frameAnnounced = false;
    // The sound sink the pipeline plays to, whether it is the silent one, and whether it failed
    // and the pipeline is being moved to the silent one (the errors that follow from the failure
    // are not the file's).
    GstElement* sound = nullptr;
    bool silent = false;
    bool soundFailed = false;

    // Set while a query of the times is queued and has not run yet.
    std::atomic_bool queryPending = false;

    // Only ever touched on the pipeline's thread.
    QString path;
    GstElement* pipeline = nullptr;
    // The state last asked for: playing, or paused.
    bool playing = false;
};

namespace {

using Shared = GstVideoPlayer::Shared;

enum Message { asyncDone, endOfStream, error, durationKnown, soundLost, opening };

// Calls the player's `slot` on the GUI thread with `args`, if the player is still there.
template <typename... Args>
void tellOwner(Shared& shared, const char* slot, Args... args)
{
    QMutexLocker lock(&shared.mutex);
    if (shared.owner)
        QMetaObject::invokeMethod(shared.owner, slot, Qt::QueuedConnection, args...);
}

// On a streaming thread: the frame, converted to 32-bit BGRx by the pipeline, is copied and left
// for the GUI thread; the streaming thread never waits for it.
GstFlowReturn handFrame(GstSample* sample, Shared& shared)
{
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstVideoFrame frame;
    QImage image;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        image = QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                       GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32)
                    .copy();
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    if (image.isNull())
        return GST_FLOW_OK;
    QMutexLocker lock(&shared.mutex);
    shared.latest = std::move(image);
    if (shared.owner && !shared.frameAnnounced) {
        shared.frameAnnounced = true;
        QMetaObject::invokeMethod(shared.owner, "onFrame", Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

GstFlowReturn newSample(GstAppSink* sink, gpointer shared)
{
    return handFrame(gst_app_sink_pull_sample(sink), *static_cast<Shared*>(shared));
}

// A paused pipeline's first frame (and the one after a seek while paused).
GstFlowReturn newPreroll(GstAppSink* sink, gpointer shared)
{
    return handFrame(gst_app_sink_pull_preroll(sink), *static_cast<Shared*>(shared));
}

void tellMessage(Shared& shared, Message kind, const QString& text = {})
{
    tellOwner(shared, "onPipelineMessage", Q_ARG(int, int(kind)), Q_ARG(QString, text));
}

// Whether an error comes from the sound sink while it is not the silent one: the sound output
// failed (a device that opens but will not play, a server that went away), and the pipeline
// moves to the silent sink instead of failing. Errors that follow from it are passed over until
// then.
bool soundFailure(Shared& shared, GstMessage* message)
{
    QMutexLocker lock(&shared.mutex);
    if (shared.soundFailed)
        return true;
    if (shared.silent || !shared.sound
        || !gst_object_has_as_ancestor(GST_MESSAGE_SRC(message), GST_OBJECT(shared.sound)))
        return false;
    shared.soundFailed = true;
    if (shared.owner)
        QMetaObject::invokeMethod(shared.owner, "onPipelineMessage", Qt::QueuedConnection, Q_ARG(int, int(soundLost)),
                                  Q_ARG(QString, QString()));
    return true;
}

// Whatever thread posts a message: it is read here and passed on, never waited for.
GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
{
    Shared& shared = *static_cast<Shared*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        tellMessage(shared, asyncDone);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        tellMessage(shared, durationKnown);
        break;
    case GST_MESSAGE_EOS:
        tellMessage(shared, endOfStream);
        break;
    case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &err, &debug);
        QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("GStreamer error");
        // A decoder or demuxer that is not installed reads as such, whatever words the element
        // that noticed it chose.
        if (err
            && ((err->domain == GST_CORE_ERROR && err->code == GST_CORE_ERROR_MISSING_PLUGIN)
                || (err->domain == GST_STREAM_ERROR && err->code == GST_STREAM_ERROR_CODEC_NOT_FOUND))
            && !text.contains(u"missing a plug-in", Qt::CaseInsensitive))
            text = QStringLiteral("Your GStreamer installation is missing a plug-in: ") + text;
        qCDebug(lcGstPlayer).noquote() << text << (debug ? debug : "");
        g_clear_error(&err);
        g_free(debug);
        if (soundFailure(shared, message))
            qCInfo(lcGstPlayer).noquote() << "the sound output failed, playing without sound:" << text;
        else
            tellMessage(shared, error, text);
        break;
    }
    case GST_MESSAGE_ELEMENT:
        // A stream without a decoder is passed over by the pipeline, which would then play the
        // rest (sound without a picture, say): the file is reported as missing its decoder.
        if (gst_is_missing_plugin_message(message)) {
            gchar* detail = gst_missing_plugin_message_get_installer_detail(message);
            gchar* description = gst_missing_plugin_message_get_description(message);
            const QString what = QString::fromUtf8(detail ? detail : "");
            if (what.contains(u"|decoder-video/") || what.contains(u"|decoder-audio/")) {
                tellMessage(shared, error,
                            QStringLiteral("Your GStreamer installation is missing a plug-in: ")
                                + QString::fromUtf8(description ? description : ""));
            }
            g_free(detail);
            g_free(description);
        }
        break;
    default:
        break;
    }
    return GST_BUS_DROP;
}

// Square pixels in 32-bit BGRx, which a QImage takes as it is; scaling to the screen is the
// widget's.
GstElement* videoSink(Shared& shared)
{
    GError* err = nullptr;
    GstElement* bin = gst_parse_bin_from_description(
        "videoconvert ! videoscale ! video/x-raw,format=BGRx,pixel-aspect-ratio=1/1 ! appsink name=frames", TRUE, &err);
    if (!bin) {
        qCWarning(lcGstPlayer) << "no video sink:" << (err ? err->message : "");
        g_clear_error(&err);
        return nullptr;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "frames");
    g_object_set(sink, "qos", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &newSample;
    callbacks.new_preroll = &newPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &shared, nullptr);
    gst_object_unref(sink);
    return bin;
}

// Whether the sound sink failed and the pipeline waits to be moved to the silent one.
bool soundFailed(Shared& shared)
{
    QMutexLocker lock(&shared.mutex);
    return shared.soundFailed;
}

// The sound goes to `sink` from now on (the pipeline is stopped or not yet started).
void useSound(Shared& shared, GstElement* sink, bool silent)
{
    g_object_set(shared.pipeline, "audio-sink", sink, nullptr);
    QMutexLocker lock(&shared.mutex);
    shared.sound = sink;
    shared.silent = silent;
    shared.soundFailed = false;
}

// The steps, each on the pipeline's own thread.

void start(Shared& shared, qint64 autoplay)
{
    static const QString initError = [] {
        GError* err = nullptr;
        if (gst_init_check(nullptr, nullptr, &err))
            return QString();
        const QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("GStreamer did not start");
        g_clear_error(&err);
        return text;
    }();
    if (!initError.isEmpty()) {
        tellMessage(shared, error, initError);
        return;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* video = videoSink(shared);
    GstElement* audio = AudioSinkProbe::openOrSilent();
    if (!playbin || !video || !audio) {
        for (GstElement* e : {playbin, video}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        if (audio)
            gst_object_unref(audio);
        tellMessage(shared, error, QStringLiteral("Your GStreamer installation is missing a plug-in: playbin"));
        return;
    }
    shared.pipeline = GST_ELEMENT(gst_object_ref_sink(playbin));
    const QByteArray uri = QUrl::fromLocalFile(shared.path).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", video, nullptr);
    useSound(shared, audio, AudioSinkProbe::isSilent(audio));
    gst_object_unref(audio);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &busMessage, &shared, nullptr);
    gst_object_unref(bus);
    shared.playing = autoplay != 0;
    tellMessage(shared, opening);
    // A sound output that fails here moves the pipeline to the silent sink (soundLost) instead.
    if (gst_element_set_state(playbin, autoplay ? GST_STATE_PLAYING : GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        && !soundFailed(shared))
        tellMessage(shared, error, QStringLiteral("The file could not be opened"));
}

void setPlaying(Shared& shared, qint64 playing)
{
    shared.playing = playing != 0;
    if (shared.pipeline)
        gst_element_set_state(shared.pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

// The sound output failed on its way to paused or playing: the pipeline starts again with the
// silent sink, from where it was and as it was asked to be.
void fallBackToSilence(Shared& shared, qint64)
{
    if (!shared.pipeline || !soundFailed(shared))
        return;
    gint64 position = 0;
    gst_element_query_position(shared.pipeline, GST_FORMAT_TIME, &position);
    gst_element_set_state(shared.pipeline, GST_STATE_NULL);
    GstElement* nowhere = AudioSinkProbe::silent();
    if (!nowhere) {
        tellMessage(shared, error, QStringLiteral("Your GStreamer installation is missing a plug-in: fakesink"));
        return;
    }
    useSound(shared, nowhere, true);
    gst_object_unref(nowhere);
    qCInfo(lcGstPlayer) << "playing on without sound from" << position / GST_MSECOND << "ms";
    if (position > 0) {
        // Paused first, so the seek lands before the picture moves on.
        if (gst_element_set_state(shared.pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
            || gst_element_get_state(shared.pipeline, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_FAILURE) {
            tellMessage(shared, error, QStringLiteral("The file could not be opened"));
            return;
        }
        gst_element_seek_simple(shared.pipeline, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), position);
    }
    if (gst_element_set_state(shared.pipeline, shared.playing ? GST_STATE_PLAYING : GST_STATE_PAUSED)
        == GST_STATE_CHANGE_FAILURE)
        tellMessage(shared, error, QStringLiteral("The file could not be opened"));
}

void seek(Shared& shared, qint64 ms)
{
    if (shared.pipeline) {
        gst_element_seek_simple(shared.pipeline, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), ms * GST_MSECOND);
    }
}

void setVolume(Shared& shared, qint64 percent)
{
    if (shared.pipeline)
        g_object_set(shared.pipeline, "volume", double(percent) / 100.0, nullptr);
}

void setMute(Shared& shared, qint64 muted)
{
    if (shared.pipeline)
        g_object_set(shared.pipeline, "mute", gboolean(muted != 0), nullptr);
}

void query(Shared& shared, qint64)
{
    // From here on a new query sees whatever this one does not.
    shared.queryPending = false;
    if (!shared.pipeline)
        return;
    gint64 position = -1, duration = -1;
    gint videoStreams = 0;
    gst_element_query_position(shared.pipeline, GST_FORMAT_TIME, &position);
    gst_element_query_duration(shared.pipeline, GST_FORMAT_TIME, &duration);
    g_object_get(shared.pipeline, "n-video", &videoStreams, nullptr);
    tellOwner(shared, "onTimes", Q_ARG(qint64, position < 0 ? -1 : qint64(position / GST_MSECOND)),
              Q_ARG(qint64, duration < 0 ? -1 : qint64(duration / GST_MSECOND)), Q_ARG(bool, videoStreams > 0));
}

// Stopping a playbin joins its streaming threads, which may be a while on a busy machine, or
// for good on a source that stopped answering.
void stop(Shared& shared, qint64)
{
    if (!shared.pipeline)
        return;
    gst_element_set_state(shared.pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(shared.pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    {
        QMutexLocker lock(&shared.mutex);
        shared.sound = nullptr;
    }
    gst_object_unref(shared.pipeline);
    shared.pipeline = nullptr;
}

// Whether the player has gone: what it asked for and that has not run yet is of no use.
bool abandoned(Shared& shared)
{
    QMutexLocker lock(&shared.mutex);
    return !shared.owner;
}

} // namespace

GstVideoPlayer::GstVideoPlayer(const QString& path, bool autoplay, QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_state(autoplay ? State::playing : State::paused)
    , m_clock(new QTimer(this))
{
    std::string whyNot;
    m_thread = PipelineThread::start(&whyNot);
    if (!m_thread) {
        m_state = State::stopped;
        m_error = QString::fromStdString(whyNot);
        return;
    }
    m_shared->owner = this;
    m_shared->path = path;
    // The position is asked for while playing; the answer comes back as an event.
    m_clock->setInterval(200);
    connect(m_clock, &QTimer::timeout, this, &GstVideoPlayer::askTimes);
    post(&start, autoplay);
    if (autoplay)
        m_clock->start();
}

GstVideoPlayer::~GstVideoPlayer()
{
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->owner = nullptr;
    }
    post(&stop);
    // The thread stops the pipeline and ends, whenever its calls return.
    m_thread.reset();
}

void GstVideoPlayer::post(void (*step)(Shared&, qint64), qint64 value)
{
    if (!m_thread)
        return;
    m_thread->post([shared = m_shared, step, value] {
        // A player that has gone skips to its stop.
        if (step == &stop || !abandoned(*shared))
            step(*shared, value);
    });
}

void GstVideoPlayer::askTimes()
{
    // One query at a time: one that has not run yet answers for whatever changed since, and a
    // pipeline stuck in a call does not pile up queries behind it.
    if (!m_shared->queryPending.exchange(true))
        post(&query);
}

void GstVideoPlayer::play()
{
    if (m_ended)
        setPosition(0);
    m_state = State::playing;
    post(&setPlaying, 1);
    m_clock->start();
    emit stateChanged();
}

void GstVideoPlayer::pause()
{
    m_state = State::paused;
    post(&setPlaying, 0);
    m_clock->stop();
    askTimes();
    emit stateChanged();
}

void GstVideoPlayer::setPosition(qint64 ms)
{
    m_ended = false;
    m_position = std::max<qint64>(ms, 0);
    post(&seek, m_position);
    emit positionChanged(m_position);
}

void GstVideoPlayer::setVolume(double volume)
{
    post(&quillmer::setVolume, qint64(volume * 100.0 + 0.5));
}

void GstVideoPlayer::setMuted(bool muted)
{
    post(&setMute, muted);
}

QImage GstVideoPlayer::takeFrame()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->frameAnnounced = false;
    return std::exchange(m_shared->latest, QImage());
}

void GstVideoPlayer::onPipelineMessage(int kind, const QString& text)
{
    switch (Message(kind)) {
    case asyncDone:
        m_ready = true;
        askTimes();
        break;
    case durationKnown:
        askTimes();
        break;
    case soundLost:
        post(&fallBackToSilence);
        break;
    case opening:
        emit openingFile();
        break;
    case endOfStream:
        // The pipeline rests paused on its last frame; the position reads the end.
        m_ended = true;
        m_state = State::stopped;
        m_clock->stop();
        post(&setPlaying, 0);
        if (m_duration > 0)
            m_position = m_duration;
        emit stateChanged();
        emit ended();
        break;
    case error:
        if (!m_error.isEmpty())
            return;
        m_error = text;
        m_clock->stop();
        emit failed(text);
        break;
    }
}

void GstVideoPlayer::onTimes(qint64 position, qint64 duration, bool video)
{
    m_hasVideo = m_hasVideo || video;
    if (duration >= 0 && duration != m_duration) {
        m_duration = duration;
        emit durationChanged(m_duration);
    }
    // A file without a picture: ready, with a known duration.
    if (m_ready && !m_hasVideo && duration >= 0)
        becomeLoaded();
    if (position >= 0 && !m_ended && position != m_position) {
        m_position = position;
        emit positionChanged(m_position);
    }
}

void GstVideoPlayer::onFrame()
{
    m_hasVideo = true;
    becomeLoaded();
    emit frameReady();
}

void GstVideoPlayer::becomeLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    emit loaded();
}

} // namespace quillmer
