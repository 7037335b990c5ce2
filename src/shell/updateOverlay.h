#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

namespace quillmer {

// Dims the whole window while an update is checked, downloaded or handed to the installer:
// a black layer at 25 % opacity with a card in the middle holding a bar (a download's progress)
// or a spinner, and the step's text. It covers its parent, so nothing below can be clicked.
class UpdateOverlay : public QWidget {
    Q_OBJECT
public:
    explicit UpdateOverlay(QWidget* parent);

    // The bar with `progress` (0…1) while downloading, else the indeterminate indicator.
    void setState(bool downloading, double progress, const QString& text);
    QProgressBar* indicator() const { return m_bar; }
    QLabel* label() const { return m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QProgressBar* m_bar;
    QLabel* m_label;
};

} // namespace quillmer
