#pragma once

#include <QWidget>

class QPainter;

namespace quillmer {

// The neutral tile shown instead of a thumbnail while privacy mode is on: a rounded square with
// a film or photo mark and, for videos, an optional play badge. It does not read the setting;
// its caller does.
class PrivacyThumbPlaceholder : public QWidget {
    Q_OBJECT
public:
    PrivacyThumbPlaceholder(int size, bool isVideo, bool showPlayBadge, QWidget* parent = nullptr);

    // Sizes of the parts for a tile of edge `size`, in pixels.
    static double symbolSize(double size) { return qMax(size * 0.28, 14.0); }
    static double badgeDiameter(double size) { return qMax(size * 0.36, 18.0); }
    static double playSymbolSize(double size) { return qMax(size * 0.14, 7.0); }
    bool drawsPlayBadge() const { return m_isVideo && m_showPlayBadge; }
    // The tile's tooltip, which every view that shows a thumbnail in privacy mode gives it.
    static QString toolTipText(bool isVideo);
    // The tile painted into `rect` (its parts sized by the shorter side), for painted lists and
    // cards that show it without a widget of its own.
    static void paint(QPainter& p, const QRectF& rect, bool isVideo, bool showPlayBadge, const QPalette& palette);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    bool m_isVideo;
    bool m_showPlayBadge;
};

} // namespace quillmer
