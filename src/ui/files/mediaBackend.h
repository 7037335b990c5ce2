#pragma once

#include <QtGlobal>

namespace quillmer {

// Videos play through Qt's FFmpeg media backend (shipped with Qt Multimedia) unless
// QT_MEDIA_BACKEND names another. It decodes and hands frames over on its own threads; the
// GStreamer backend sets its pipeline up on the GUI thread and waits for that thread at the
// video surface's start and at every frame, so on a busy machine it drops frames and can fail to
// start at all. Call before the application object is made.
inline void chooseMediaBackend()
{
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace quillmer
