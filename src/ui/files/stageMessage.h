#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillmer {

// What a preview stage shows instead of a picture: a mark, a line, an optional caption and an
// optional action button, centred; or a busy bar with its line while something loads.
class StageMessage : public QWidget {
    Q_OBJECT
public:
    enum class Mark { none, busy, hidden, unknownFile, broken };

    explicit StageMessage(QWidget* parent = nullptr);

    // `action` empty: no button.
    void setMessage(Mark mark, const QString& text, const QString& caption = {}, const QString& action = {});
    Mark mark() const { return m_mark; }
    QString text() const;
    QString caption() const;
    QPushButton* actionButton() const { return m_button; }

signals:
    void actionTriggered();

private:
    Mark m_mark = Mark::none;
    QWidget* m_symbol;
    QProgressBar* m_busy;
    QLabel* m_text;
    QLabel* m_caption;
    QPushButton* m_button;
};

} // namespace quillmer
