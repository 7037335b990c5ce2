#pragma once

#include <QWidget>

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

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    bool m_isVideo;
    bool m_showPlayBadge;
};

} // namespace quillmer
