#pragma once

#include "support/tempDir.h"

#include <QString>

namespace quillmer::test {

// Whether ffmpeg, which makes the clips, is there (scripts/install-deps installs it).
bool hasFfmpeg();

// A small clip of one colour, 10 frames a second, in `dir`; empty when ffmpeg failed.
QString makeClip(const TempDir& dir, const QString& name, const QString& colour, double seconds);

} // namespace quillmer::test
