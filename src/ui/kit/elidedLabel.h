#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace quillmer {

// A plain-text label that never grows past its room: the text wraps onto at most `lineLimit`
// lines and the last one is elided. It may show another text than the real one (a masked name
// or path): the real text is then its tooltip, and shows in place under the pointer when asked;
// its accessible name is the shown text. A clipped text has what is drawn, whole, as tooltip; a
// copyable label offers "复制" in its context menu (never for a masked text).
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text) { setContent(text, text, false); }
    // The one way a label shows a user's file or folder name, or a path: masked while
    // `privacyMode` is on, the real one the tooltip; a name also shows in place under the pointer.
    void setName(const QString& name, bool privacyMode);
    void setPath(const QString& path, bool privacyMode);
    // What is drawn now (before eliding) and the real text.
    QString text() const;
    const QString& fullText() const { return m_full; }
    void setLineLimit(int lines);
    void setElideMode(Qt::TextElideMode mode);
    // None: the palette's window text.
    void setColor(const std::optional<QColor>& color);
    void setCopyable(bool on) { m_copyable = on; }
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_lineLimit > 1; }
    int heightForWidth(int width) const override;

    // A tooltip that shows the text literally (Qt would guess rich text).
    static QString plainToolTip(const QString& text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setContent(const QString& shown, const QString& full, bool revealOnHover);
    // The lines drawn at this width, the last one elided; whether anything was cut.
    QStringList lines(int width, bool* elided) const;

    QString m_shown;
    QString m_full;
    bool m_revealOnHover = false;
    bool m_hovering = false;
    bool m_copyable = false;
    int m_lineLimit = 1;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    std::optional<QColor> m_color;
};

} // namespace quillmer
