#include "ui/kit/privacyHover.h"

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPointF>
#include <QScrollBar>
#include <QVariantAnimation>

#include <utility>

namespace quillmer {

namespace {

// An ease-out: fast at first, settling at the end (a cubic Bézier through (0, 0), (0.58, 1)).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

PrivacyHover::PrivacyHover(QObject* parent)
    : QObject(parent)
{
}

void PrivacyHover::follow(QAbstractItemView& view, std::function<QString(const QPoint&)> keyAt)
{
    m_viewport = view.viewport();
    m_keyAt = std::move(keyAt);
    m_viewport->installEventFilter(this);
    for (QScrollBar* bar : {view.verticalScrollBar(), view.horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &PrivacyHover::repointLater);
    if (QAbstractItemModel* model = view.model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &PrivacyHover::repointLater);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &PrivacyHover::repointLater);
        connect(model, &QAbstractItemModel::rowsMoved, this, &PrivacyHover::repointLater);
        connect(model, &QAbstractItemModel::layoutChanged, this, &PrivacyHover::repointLater);
        connect(model, &QAbstractItemModel::modelReset, this, &PrivacyHover::repointLater);
    }
}

bool PrivacyHover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewport.data())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
        repoint();
        break;
    case QEvent::Leave:
        // Off the view, or onto its scroll bar: no item is under the pointer. Answered back in the
        // event loop: a view being destroyed sends its viewport a leave too, when its own parts
        // (which a changed reveal repaints) are gone already.
        m_pointer.reset();
        repointLater();
        break;
    case QEvent::Resize:
        // The view lays its items out anew in the new width.
        repointLater();
        break;
    default:
        break;
    }
    return false;
}

void PrivacyHover::repointLater()
{
    // Asked once the view has handled the change itself (it lays its items out lazily; asking
    // for the item at a point lays them out first), and once for a burst of changes.
    if (m_repointQueued)
        return;
    m_repointQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_repointQueued = false;
            repoint();
        },
        Qt::QueuedConnection);
}

void PrivacyHover::repoint()
{
    setPointed(m_pointer && !m_viewport.isNull() ? m_keyAt(*m_pointer) : QString());
}

void PrivacyHover::setPointed(const QString& key)
{
    if (key == m_pointed)
        return;
    const QString left = std::exchange(m_pointed, key);
    if (!left.isEmpty())
        animate(left, 0);
    if (!key.isEmpty())
        animate(key, 1);
    emit pointedChanged(key);
}

double PrivacyHover::reveal(const QString& key) const
{
    if (key.isEmpty())
        return 0;
    if (const QVariantAnimation* running = m_running.value(key))
        return running->currentValue().toDouble();
    return key == m_pointed ? 1 : 0;
}

void PrivacyHover::animate(const QString& key, double to)
{
    // A reveal turned back halfway starts from where it stands.
    const double from = reveal(key);
    delete m_running.take(key);
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easeOut());
    animation->setStartValue(from);
    animation->setEndValue(to);
    m_running.insert(key, animation);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, key] { emit changed(key); });
    connect(animation, &QVariantAnimation::finished, this, [this, key, animation] {
        if (m_running.value(key) == animation)
            m_running.remove(key);
        animation->deleteLater();
        emit changed(key);
    });
    animation->start();
}

} // namespace quillmer
