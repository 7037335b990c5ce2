#pragma once

#include <QObject>

class QApplication;

namespace quillmer {

// Keeps the application's palette mended (UiTone::mended): its placeholder and link colours,
// which many labels take as their tones, readable on its window and list backgrounds. Mends the
// palette at once and again whenever it changes (the desktop switching to a dark theme, a palette
// set by code), so those labels follow the change. Lives as long as the application.
class PaletteMender : public QObject {
    Q_OBJECT
public:
    explicit PaletteMender(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mend();

    bool m_mending = false;
};

} // namespace quillmer
