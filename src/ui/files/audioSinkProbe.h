#pragma once

#include <gst/gst.h>

#include <chrono>

namespace quillmer {

// The sound output a new pipeline plays to: the desktop's own (autoaudiosink) when it opens, or a
// sink that keeps the pace and plays nowhere. Opening the desktop's output asks the sound server,
// which may stop answering: the asking runs on a thread of its own, and the pipeline waits for
// it only a short while.
namespace AudioSinkProbe {

// How long a pipeline waits for the desktop's output to open.
constexpr std::chrono::milliseconds patience{2000};

// The desktop's output if it opened within `patience`, else the silent sink; the silent sink at
// once while an earlier asking is still unanswered (a server that stopped answering does not hold
// up every video by that much). A full reference the caller owns; null only when GStreamer has
// neither element.
GstElement* openOrSilent();

// A sink that takes the sound at the normal pace and plays it nowhere, so the picture keeps its
// clock. A full reference the caller owns; null when GStreamer has no fakesink.
GstElement* silent();

// Whether `sink` is the silent sink.
bool isSilent(GstElement* sink);

} // namespace AudioSinkProbe

} // namespace quillmer
