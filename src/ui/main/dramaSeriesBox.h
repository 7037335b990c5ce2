#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace quillmer {

class PrivacySource;

// The short-drama series options of a folder sheet: the switch "短剧合集目录" and, while it is
// on, the title field. The add sheet's form explains both; the edit sheet's form is the bare pair.
class DramaSeriesBox : public QFrame {
    Q_OBJECT
public:
    enum class Form { explained, bare };

    DramaSeriesBox(Form form, const PrivacySource& privacy, QWidget* parent = nullptr);

    bool isDramaSeries() const;
    void setDramaSeries(bool on);
    // The title as typed; kept while the switch is off.
    QString title() const;
    void setTitle(const QString& title);
    // In privacy mode (as `privacy` says, followed while the box is shown) the title (the
    // folder's name, often) shows as dots until the pointer rests on the field or the field has
    // the keyboard, and is the field's tooltip.

    QCheckBox& toggle() { return *m_toggle; }
    QLineEdit& titleField() { return *m_title; }

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTitleRow();
    void maskTitle();

    QCheckBox* m_toggle;
    QLineEdit* m_title;
    QLabel* m_convention = nullptr;
    const PrivacySource& m_privacy;
    bool m_titleHovered = false;
    bool m_titleFocused = false;
};

} // namespace quillmer
