#pragma once

#include "ui/kit/uiTone.h"

#include <QLabel>
#include <QLocale>
#include <QTime>
#include <QWidget>

#include <optional>

class QFrame;
class QVBoxLayout;

namespace quillmer {

// The pieces the settings panes are built from: a grouped form of sections (a header, a rounded
// card of rows, an optional footer) of labels in the shared type scale and tones (TypeScale,
// UiTone). Tones follow the widget's palette, so light and dark desktops both read well.
namespace SettingsForm {

// The time of day in the locale's long form, without the time zone.
QString timeOfDay(const QTime& time, const QLocale& locale);

} // namespace SettingsForm

// A label that shows its text as written (never rich text), in a font and a tone that follows
// the palette around it (UiStyle::setTone).
class FormLabel : public QLabel {
    Q_OBJECT
public:
    FormLabel(const QString& text, const QFont& font, UiTone::Role tone, QWidget* parent = nullptr);

    void setTone(UiTone::Role tone);
    UiTone::Role tone() const { return m_tone; }
    // Lets the user select and copy the text with the mouse and the keyboard.
    void makeSelectable();
    // Shows the text on one line, elided where it does not fit (the whole text in the tooltip),
    // so a long address or name never widens the pane.
    void elide(Qt::TextElideMode mode);
    // The text to show: elided when the label elides, else as given.
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyElision();

    UiTone::Role m_tone;
    QString m_full;
    std::optional<Qt::TextElideMode> m_elide;
};

// One section of a grouped form: a header over a rounded card holding the rows, and a footer
// under it.
class FormSection : public QWidget {
    Q_OBJECT
public:
    FormSection(const QString& header, QWidget* parent = nullptr);

    // Adds a row to the card; rows are separated by thin lines.
    void addRow(QWidget* row);
    void addRow(QLayout* row);
    // A label on the left and its value (plain text) on the right; returns the value's label.
    FormLabel* addValueRow(const QString& label, const QString& value);
    // A caption under the last row, inside the card.
    FormLabel* addCaption(const QString& text, UiTone::Role tone = UiTone::Role::secondary);
    void setFooter(const QString& text);
    // Removes every row (for sections rebuilt from the model).
    void clearRows();
    QFrame* card() const { return m_card; }

private:
    void addSeparatorIfNeeded();

    QFrame* m_card;
    QVBoxLayout* m_rows;
    FormLabel* m_footer = nullptr;
};

// The vertical stack of sections a pane is.
QVBoxLayout* makeFormLayout(QWidget& pane);

} // namespace quillmer
