#pragma once

#include <QPushButton>

namespace quillmer {

// The "播放" button over a cover: its symbol and text on a capsule of translucent material made
// from the palette's window colour (light on a light desktop, dark on a dark one), padded 16
// points left and right and 8 top and bottom. The material is thick enough, and the text moved
// far enough from it, for the text to read at 4.5:1 over any cover from white to black. Colours
// are read from the palette at paint, so the button follows a palette change.
class CoverPlayButton : public QPushButton {
    Q_OBJECT
public:
    CoverPlayButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    // The capsule's fill, translucent; a little thicker under the pointer or while pressed.
    static QColor material(const QPalette& palette, bool hovered);
    // The text's and symbol's colour.
    static QColor ink(const QPalette& palette);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int symbolEdge() const;
};

} // namespace quillmer
