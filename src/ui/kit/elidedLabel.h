#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace quillmer {

// A plain-text label that never grows past its room: the text wraps onto at most `lineLimit`
// lines and the last one is elided. A clipped text has what is drawn, whole, as tooltip; a
// copyable label offers "复制" in its context menu. A user's file name or path is never shown
// here directly: `PrivacyRedactedName` builds on this label to mask it.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text) { setContent(text, text, false); }
    // What is drawn now (before eliding) and the real text.
    QString text() const;
    const QString& fullText() const { return m_full; }
    void setLineLimit(int lines);
    void setElideMode(Qt::TextElideMode mode);
    // Horizontal placement of the lines (left by default).
    void setAlignment(Qt::Alignment alignment);
    // None: the palette's window text.
    void setColor(const std::optional<QColor>& color);
    const std::optional<QColor>& color() const { return m_color; }
    void setCopyable(bool on) { m_copyable = on; }
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lineLimit > 1; }
    int heightForWidth(int width) const override;

    // A tooltip that shows the text literally (Qt would guess rich text).
    static QString plainToolTip(const QString& text);
    // `text` broken into at most `maxLines` lines of `width` pixels (anywhere when a word is too
    // long), the last one elided when the rest does not fit; one line is elided by `mode`.
    static QStringList fitLines(const QString& text, const QFont& font, int width, int maxLines,
                                Qt::TextElideMode mode = Qt::ElideRight);

protected:
    // Shows `shown`; `full` is the real text, the tooltip when the two differ. With
    // `revealOnHover` the real text shows in place while the pointer rests on the label.
    void setContent(const QString& shown, const QString& full, bool revealOnHover);
    bool isHovering() const { return m_hovering; }

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The lines drawn at this width, the last one elided; whether anything was cut.
    QStringList lines(int width, bool* elided) const;

    QString m_shown;
    QString m_full;
    bool m_revealOnHover = false;
    bool m_hovering = false;
    bool m_copyable = false;
    int m_lineLimit = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<QColor> m_color;
};

} // namespace quillmer
