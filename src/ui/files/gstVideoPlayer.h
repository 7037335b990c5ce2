#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

namespace quillmer {

class PipelineThread;

// Plays one local file through GStreamer's playbin: the picture arrives as frames the streaming
// thread converts and leaves under a lock (the latest one wins), the sound goes to the desktop's
// audio output (nowhere, at the normal pace, when there is none, when it does not answer in time
// or when it fails while playing). The GUI thread never calls into GStreamer: building the
// pipeline, every state change, seek and query runs in order on a thread of this player's own
// (PipelineThread), so a file whose mount stops answering holds up no other player, and what the
// pipeline says (its state, the duration, the end, an error, a new frame) comes back as queued
// events. One player plays one file; a new file takes a new player. A player that gets no thread
// (too many pipelines are stuck, or the system would not start one) plays nothing: its
// errorString() says why from the start, and nothing else comes from it.
class GstVideoPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, paused, playing };

    // Starts on `path` at once: paused on its first frame, or playing when `autoplay` is set.
    GstVideoPlayer(const QString& path, bool autoplay, QObject* parent = nullptr);
    // Lets the pipeline go on its thread, which then ends, however long the pipeline's calls take;
    // nothing said after this arrives.
    ~GstVideoPlayer() override;

    void play();
    void pause();
    void setPosition(qint64 ms);
    void setVolume(double volume);
    void setMuted(bool muted);

    // What was asked last (a play from a pipeline still starting counts as playing).
    State state() const { return m_state; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    // Whether the file has a picture, once its streams are known.
    bool hasVideo() const { return m_hasVideo; }
    // Whether the file has shown it plays: its first picture came, or, for a file without a
    // picture, its duration is known once the pipeline is ready. A pipeline answers queries before
    // it knows anything, so an answer alone does not count.
    bool isLoaded() const { return m_loaded; }
    bool hasEnded() const { return m_ended; }
    // The pipeline's last error, in its own (English) words.
    const QString& errorString() const { return m_error; }

    // Takes the latest frame the streaming thread left (null when none came since the last take).
    QImage takeFrame();

signals:
    void stateChanged();
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    // The pipeline is built (GStreamer started, its plug-ins found) and opens the file now.
    void openingFile();
    // The file has shown it plays (see isLoaded()).
    void loaded();
    // A frame is waiting for takeFrame().
    void frameReady();
    void ended();
    void failed(const QString& why);

public:
    // What this player, the streaming threads and the pipeline's thread share.
    struct Shared;

private:
    // What the pipeline said (see the message kinds in the source), on the GUI thread.
    Q_INVOKABLE void onPipelineMessage(int kind, const QString& text);
    // The pipeline thread's answer to a query; -1 where the pipeline did not know.
    Q_INVOKABLE void onTimes(qint64 position, qint64 duration, bool video);
    // A frame was left by the streaming thread.
    Q_INVOKABLE void onFrame();
    void becomeLoaded();
    void post(void (*step)(Shared&, qint64), qint64 value = 0);
    void askTimes();

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<PipelineThread> m_thread;
    State m_state = State::stopped;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_hasVideo = false;
    bool m_loaded = false;
    // Whether the pipeline has been ready (prerolled) since the start.
    bool m_ready = false;
    bool m_ended = false;
    QString m_error;
    QTimer* m_clock;
};

} // namespace quillmer
