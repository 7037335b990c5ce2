#pragma once

#include "model/localFileEntry.h"
#include "model/localUploadBadge.h"
#include "ui/files/fileBrowserText.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>

#include <optional>

class QPainter;

namespace quillmer {

// Drawing pieces of the browser's gallery cards and preview-wall posters.
namespace FileCardPainter {

// The upload badge's capsule size ("待传", "上传中", ...); none for `none`.
std::optional<QSize> badgeSize(LocalUploadBadge badge, const QFont& base);
// The badge in the badge colour on a capsule tinted with it, over a backing of the base colour so
// it reads on a picture. Draws nothing for `none`.
void drawBadge(QPainter& p, const QPoint& topLeft, LocalUploadBadge badge, const QFont& base, const QPalette& palette);
// A folder's or another file's tile: a rounded rectangle tinted with the text colour and the
// kind's large glyph in the secondary colour.
void drawIconTile(QPainter& p, const QRectF& rect, LocalFileEntry::Kind kind, const QPalette& palette);
// Up to `maxLines` lines wrapped at word boundaries or anywhere (file names seldom have spaces);
// the last one elided in the middle.
void drawWrapped(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                 int maxLines);

} // namespace FileCardPainter
} // namespace quillmer
