#pragma once

#include "model/syncTask.h"
#include "ui/kit/taskRowText.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QRectF>

class QPainter;
class QWidget;

namespace quillmer {

class PaintedPieceCache;
struct TaskViewState;

// Drawing pieces shared by the painted task rows and cards. Colours come from the widget's
// palette, so light and dark desktops both read well.
namespace TaskPainter {

// A strip of film (the video placeholder) filling `r`.
void drawFilmGlyph(QPainter& p, const QRectF& r, const QColor& color);
// The task's thumbnail in a rounded square: the image cropped to fill, else a film glyph once
// loading failed, else a small busy mark; the play badge once loading ended. In privacy mode a
// placeholder tile and no loading. The square comes from `pieces` once painted.
void drawThumbnail(QPainter& p, const QRect& square, const SyncTask& task, const TaskViewState& state,
                   const QWidget* widget, bool playBadge, PaintedPieceCache& pieces);
// The compact transport badge; returns its rectangle.
QRect drawTransportBadge(QPainter& p, const QPoint& topLeft, const SyncTask& task, const QFont& base,
                         const QPalette& palette);
QSize transportBadgeSize(const SyncTask& task, const QFont& base);
QColor transportBadgeColor(const SyncTask& task, const QPalette& palette);
// A thin progress bar of the fraction.
void drawProgress(QPainter& p, const QRect& rect, double fraction, const QPalette& palette);
// A 22-point circle holding the glyph of an action (preview, resume, pause, cancel, re-upload, detail).
void drawActionButton(QPainter& p, const QRect& rect, TaskRowText::Action action, const QPalette& palette,
                      bool pressedOrHovered);

} // namespace TaskPainter
} // namespace quillmer
