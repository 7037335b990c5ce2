#pragma once

#include "model/localFileEntry.h"
#include "support/tempDir.h"

#include <QString>

#include <optional>

namespace quillmer::test {

// Whether ffmpeg, which makes the clips, is there (scripts/install-deps installs it).
bool hasFfmpeg();

// A small clip of one colour, 10 frames a second, in `dir`; empty when ffmpeg failed.
QString makeClip(const TempDir& dir, const QString& name, const QString& colour, double seconds);

// A clip as cameras write it, `seconds` long: a moving test picture in H.264 and a 440 Hz tone in
// AAC, in MP4, 160×90 at 10 frames a second, in `dir` (with `indexFirst`, its index before the
// media: see makeSampleClip); empty when ffmpeg failed.
QString makeSoundClip(const TempDir& dir, const QString& name, double seconds, bool indexFirst = false);

// The browser's entry for the video at `path` (named after its file, at the folder's top), with
// the cover the listing paired to it.
LocalFileEntry videoEntry(const QString& path, std::optional<QString> cover);

} // namespace quillmer::test
