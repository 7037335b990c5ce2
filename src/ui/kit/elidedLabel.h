#pragma once

#include "ui/kit/uiTone.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace quillmer {

// A plain-text label that never grows past its room: the text wraps onto at most `lineLimit`
// lines and the last one is elided. A clipped text has what is drawn, whole, as tooltip; a
// copyable label offers "复制" in its context menu. A user's file name or path is never shown
// here directly: `PrivacyRedactedName` builds on this label to mask it.
class PrivacyHover;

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
    // A tone taken from the palette each time the label is drawn, so it follows a palette that
    // changes (light and dark); a colour set wins over it.
    void setTone(UiTone::Role tone);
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
    // `revealOnHover` the real text shows in place while the pointer rests on the label, faded
    // in and out as `PrivacyHover` eases it.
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
    void drawLines(QPainter& p, const QString& text) const;

    QString m_shown;
    QString m_full;
    bool m_revealOnHover = false;
    bool m_hovering = false;
    bool m_copyable = false;
    int m_lineLimit = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    std::optional<QColor> m_color;
    std::optional<UiTone::Role> m_tone;
    // The label is the one item it tracks.
    PrivacyHover* m_hover;
};

} // namespace quillmer
