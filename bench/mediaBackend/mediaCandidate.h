#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// One way of playing a video into a shown widget, as the media backend benchmark drives it: the
// widget lives for the whole run; each opening makes a fresh player for one file and ends it.
class MediaCandidate {
public:
    virtual ~MediaCandidate() = default;

    virtual QWidget* widget() = 0;
    // Opens the file and plays it. onFrame runs on the GUI thread for every new frame the widget
    // takes to show, onEnd once the file has played to its end.
    virtual void open(const QString& path) = 0;
    // Stops and ends the player made by open().
    virtual void close() = 0;

    std::function<void()> onFrame;
    std::function<void()> onEnd;
};

// Qt's QMediaPlayer into a QVideoWidget, with whichever backend QT_MEDIA_BACKEND names.
std::unique_ptr<MediaCandidate> makeQtPlayerCandidate();
// libmpv through its render API, drawn by its software renderer into an image the widget paints.
std::unique_ptr<MediaCandidate> makeMpvCandidate();
// GStreamer's playbin with an app sink: the streaming thread hands each frame to the widget, the
// GUI thread only paints the latest one.
std::unique_ptr<MediaCandidate> makeGstAppSinkCandidate();
