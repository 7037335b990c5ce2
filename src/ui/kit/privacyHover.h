#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemView;
class QVariantAnimation;
class QWidget;

namespace quillmer {

// Which painted item of a view (a row, a card, a gallery cell) the pointer rests on, and how far
// each item shows its real names in privacy mode: 1 while the pointer stays on it, 0 once it
// left, the change eased out over 0.12 s. A painted view has no widget per item: this follows the
// pointer over the view (`follow`), the view repaints an item when `changed` names it, and its
// delegate asks `reveal` and draws through `PrivacyPaint::paintRevealed`. Items are named by a
// key of the view's choosing (a task id, a path); only the items in motion are tracked, so a list
// of any length costs the same.
class PrivacyHover : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 120;

    explicit PrivacyHover(QObject* parent = nullptr);

    // Follows the pointer over `view`'s viewport from now on: the item pointed at is `keyAt` of
    // where the pointer rests (viewport coordinates; empty: no item there), asked again when the
    // pointer moves or leaves, when the view scrolls (either bar) or resizes, and when the rows of
    // its model are inserted, removed, moved, laid out anew or reset under a resting pointer, so
    // the item revealed is always the one now under the pointer. The model is the view's now.
    void follow(QAbstractItemView& view, std::function<QString(const QPoint&)> keyAt);

    // The item under the pointer; empty when the pointer is over none (or left the view).
    void setPointed(const QString& key);
    const QString& pointed() const { return m_pointed; }
    // 0 masked … 1 revealed, as eased now.
    double reveal(const QString& key) const;

signals:
    // The item's reveal moved (each frame while it runs): the view repaints that item.
    void changed(const QString& key);
    // Another item (or none) is under the pointer.
    void pointedChanged(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animate(const QString& key, double to);
    // Asks the view again once it has laid out what just changed under the pointer.
    void repointLater();
    void repoint();

    QString m_pointed;
    // The items whose reveal is running, each with its animation.
    QHash<QString, QVariantAnimation*> m_running;
    // The followed view's viewport and how the view names the item at a point.
    QPointer<QWidget> m_viewport;
    std::function<QString(const QPoint&)> m_keyAt;
    // Where the pointer rests on the viewport, while it does.
    std::optional<QPoint> m_pointer;
    bool m_repointQueued = false;
};

} // namespace quillmer
