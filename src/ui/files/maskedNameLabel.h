#pragma once

#include <QLabel>

namespace quillmer {

// A file name or path shown as plain text in at most `lineLimit` lines, elided where it does not
// fit. In privacy mode it shows the masked form until the pointer rests on it, and the real text
// is its tooltip; otherwise the tooltip shows what is drawn, whole, only when it had to be elided.
class MaskedNameLabel : public QLabel {
    Q_OBJECT
public:
    explicit MaskedNameLabel(int lineLimit = 1, QWidget* parent = nullptr);

    void setName(const QString& text, const QString& masked);
    void setPrivacyMode(bool on);
    const QString& fullText() const { return m_text; }
    // What is shown before elision: the masked form in privacy mode unless hovered.
    QString shownText() const;
    bool isHovering() const { return m_hovering; }

    // `text` broken into at most `maxLines` lines of `width` pixels (anywhere when a word is too
    // long), the last line elided when the rest does not fit.
    static QString fitLines(const QString& text, const QFont& font, int width, int maxLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lineLimit > 1; }
    int heightForWidth(int width) const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    int m_lineLimit;
    QString m_text;
    QString m_masked;
    bool m_privacy = false;
    bool m_hovering = false;
};

} // namespace quillmer
