/*
 * Plays a file with a QMediaPlayer that open() makes and close() deletes, into one QVideoWidget
 * kept for all openings. The widget's sink drives onFrame and the player's status drives onEnd.
 */
#include "mediaCandidate.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

class QtPlayerCandidate : public MediaCandidate {
public:
    QWidget* widget() override { return &m_widget; }

    void open(const QString& path) override
    {
        m_player = new QMediaPlayer;
        m_player->setVideoOutput(&m_widget);
        // With the player as context, deleting it drops this connection although the sink lives
        // on; otherwise a second opening would report each frame twice.
        QObject::connect(m_widget.videoSink(), &QVideoSink::videoFrameChanged, m_player, [this](const QVideoFrame& f) {
            if (f.isValid() && onFrame)
                onFrame();
        });
        QObject::connect(m_player, &QMediaPlayer::mediaStatusChanged, m_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && onEnd)
                onEnd();
        });
        m_player->setSource(QUrl::fromLocalFile(path));
        m_player->play();
    }

    void close() override
    {
        if (!m_player)
            return;
        m_player->stop();
        m_player->setVideoOutput(nullptr);
        delete m_player;
        m_player = nullptr;
    }

    // m_player has no parent, so it is deleted here if still open.
    ~QtPlayerCandidate() override { close(); }

private:
    QVideoWidget m_widget;
    QMediaPlayer* m_player = nullptr;
};

} // namespace

std::unique_ptr<MediaCandidate> makeQtPlayerCandidate()
{
    return std::make_unique<QtPlayerCandidate>();
}
