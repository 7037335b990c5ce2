#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QVariantAnimation;

namespace quillmer {

// Which painted item of a view (a row, a card, a gallery cell) the pointer rests on, and how far
// each item shows its real names in privacy mode: 1 while the pointer stays on it, 0 once it
// left, the change eased out over 0.12 s. A painted view has no widget per item: it tells this
// where the pointer is and repaints an item when `changed` names it; its delegate asks `reveal`
// and draws through `PrivacyPaint::reveal`. Items are named by a key of the view's choosing (a
// task id, a path); only the items in motion are tracked, so a list of any length costs the same.
class PrivacyHover : public QObject {
    Q_OBJECT
public:
    static constexpr int durationMs = 120;

    explicit PrivacyHover(QObject* parent = nullptr);

    // The item under the pointer; empty when the pointer is over none (or left the view).
    void setPointed(const QString& key);
    const QString& pointed() const { return m_pointed; }
    // 0 masked … 1 revealed, as eased now.
    double reveal(const QString& key) const;

signals:
    // The item's reveal moved (each frame while it runs): the view repaints that item.
    void changed(const QString& key);

private:
    void animate(const QString& key, double to);

    QString m_pointed;
    // The items whose reveal is running, each with its animation.
    QHash<QString, QVariantAnimation*> m_running;
};

} // namespace quillmer
