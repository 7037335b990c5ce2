#pragma once

#include <QColor>
#include <QLabel>

namespace quillmer {

// A short plain-text label on a capsule filled with a colour at low opacity (the composition
// badge of the detail sheet).
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    explicit CapsuleLabel(QWidget* parent = nullptr);
    // The capsule's colour before its opacity; none: the secondary text colour.
    void setFill(const std::optional<QColor>& color, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    double m_opacity = 0.15;
};

} // namespace quillmer
