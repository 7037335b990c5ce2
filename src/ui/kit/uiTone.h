#pragma once

#include <QColor>
#include <QPalette>

// The one set of text and glyph tones every view draws with. Each comes from the palette and is
// then raised, where needed, until it reads at a contrast of at least 4.5:1 (WCAG) against both
// the window and the list background (QPalette::Window and Base), in light and dark palettes
// alike: a desktop's accent blue or a faded grey that is too faint on its background is moved
// toward black (light palettes) or white (dark palettes) just far enough.
namespace quillmer::UiTone {

inline constexpr double minimumContrast = 4.5;

// `foreground` laid over `background` by its alpha, as a painter blends it; opaque.
QColor composited(const QColor& foreground, const QColor& background);
// WCAG contrast ratio of `foreground` (composited over `background` by its alpha) to `background`.
double contrastRatio(const QColor& foreground, const QColor& background);
// `foreground` over `background`, moved away from the background's lightness until it reaches
// `minimum`; opaque.
QColor readableOn(const QColor& foreground, const QColor& background, double minimum = minimumContrast);
// `foreground` readable against both the palette's Window and Base.
QColor readable(const QColor& foreground, const QPalette& palette);

bool isDark(const QPalette& palette);

// Texts and glyphs.
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// The accent (the palette's highlight) as a text or glyph colour, e.g. links and badges.
QColor accent(const QPalette& palette);
QColor green(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor red(const QPalette& palette);
// A tone apart from the accent and the status colours (what the server said, beside this
// machine's own lines in the accent).
QColor purple(const QPalette& palette);
// Destructive actions ("移除"): the red.
QColor destructive(const QPalette& palette);

// A text's or glyph's tone named as data (a row's status, a label that follows its palette).
enum class Role { primary, secondary, tertiary, accent, green, orange, red };
QColor color(const QPalette& palette, Role role);

// Fills and strokes, not texts: the text colour at an opacity.
QColor faint(const QPalette& palette, double opacity);

// The selection's fill: the palette's highlight, moved away from the selected text's lightness
// (HighlightedText) just far enough for that text to read on it.
QColor selectionFill(const QPalette& palette);
// A text of `tone` drawn on its own tint (a badge or pill filled with `tone` at `opacity`) lying
// on the window or the list background: raised until it reads on both.
QColor onTint(const QColor& tone, double opacity, const QPalette& palette);
// A disc or box of `tone` under a white mark (a status glyph, a chosen tick): the tone moved
// away from white just far enough for the mark to read on it.
QColor underWhite(const QColor& tone);

// The palette with its placeholder text and link colours made readable (applied once at start
// to the desktop's palette, since many labels take the placeholder role as their secondary tone).
QPalette mended(const QPalette& palette);

} // namespace quillmer::UiTone
