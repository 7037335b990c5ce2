#pragma once

#include <QWidget>

namespace quillmer {

// A small painted mark for an outcome: a tick (green) or a cross (red) in a circle, filled or
// outlined. Its accessible name says the outcome.
class StatusGlyph : public QWidget {
    Q_OBJECT
public:
    StatusGlyph(bool ok, bool filled, int size, QWidget* parent = nullptr);

    bool ok() const { return m_ok; }
    void setOk(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_ok;
    bool m_filled;
};

} // namespace quillmer
