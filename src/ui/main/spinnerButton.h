#pragma once

#include <QPushButton>
#include <QTimer>

namespace quillmer {

// A push button that shows a turning spinner in place of its title while work runs. It keeps
// its title as its accessible name and its width, so the row does not jump.
class SpinnerButton : public QPushButton {
    Q_OBJECT
public:
    explicit SpinnerButton(const QString& title, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    int m_angle = 0;
    QTimer m_turn;
};

} // namespace quillmer
