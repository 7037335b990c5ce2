#pragma once

#include "ui/kit/uiTone.h"

#include <QColor>
#include <QLabel>

#include <optional>

namespace quillmer {

// A short plain-text label on a capsule filled with a colour at low opacity (the composition
// badge of the detail sheet, the link report's "选用"). A fill named by its tone is taken from
// the palette each time it is painted, so it follows a change of palette.
class CapsuleLabel : public QLabel {
    Q_OBJECT
public:
    explicit CapsuleLabel(QWidget* parent = nullptr);
    // The capsule's colour before its opacity; none: the secondary text colour.
    void setFill(const std::optional<QColor>& color, double opacity);
    void setFill(UiTone::Role tone, double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    std::optional<UiTone::Role> m_fillTone;
    double m_opacity = 0.15;
};

} // namespace quillmer
