#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPainter;

namespace quillmer {

class PrivacySource;

// What a painted list or card shows for a user's file name, folder name or path: the one way a
// delegate draws one. The text drawn and the tooltip of the spot it is drawn in.
struct PrivacyShown {
    QString text;
    // The real name or path while privacy mode is on (pointing at it is how the user asks to
    // see it); empty otherwise, when nothing is hidden.
    QString toolTip;
};

namespace PrivacyPaint {

// Masked while privacy mode is on, unless `pointed` (the pointer rests on it).
PrivacyShown name(const PrivacySource& source, const QString& name, bool pointed = false);
// A folder's name (or a series title), masked whole.
PrivacyShown folderName(const PrivacySource& source, const QString& name, bool pointed = false);
// A listed item's name: a directory's as a folder's, a file's keeping its extension.
PrivacyShown entryName(const PrivacySource& source, const QString& name, bool directory, bool pointed = false);
PrivacyShown path(const PrivacySource& source, const QString& path, bool pointed = false);
// A folder's path, its last component masked whole too.
PrivacyShown folderPath(const PrivacySource& source, const QString& path, bool pointed = false);
// Paints a spot that shows the user's names as far as the pointer has revealed it (`reveal`, 0 to
// 1, from `PrivacyHover`): `draw(pointed)` paints the spot with its names masked (false) or real
// (true), at the painter's opacity. Privacy mode off: the real form alone. On: the masked form at
// 0, the real one at 1, the two cross-faded between.
void paintRevealed(QPainter& painter, const PrivacySource& source, double reveal,
                   const std::function<void(bool pointed)>& draw);
// The same for a spot that knows whether it masks (`masking`: privacy mode is on and the spot
// holds a name).
void crossFade(QPainter& painter, bool masking, double reveal, const std::function<void(bool pointed)>& draw);
// A free text of the client's (an error, a hint, a log line) that may hold the user's `names` and
// paths: with each of them masked while privacy mode is on (see `quillmer::maskedIn`).
QString text(const PrivacySource& source, const QString& text, const QStringList& names);

} // namespace PrivacyPaint

} // namespace quillmer
