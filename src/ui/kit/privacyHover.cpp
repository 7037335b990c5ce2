#include "ui/kit/privacyHover.h"

#include <QEasingCurve>
#include <QPointF>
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

void PrivacyHover::setPointed(const QString& key)
{
    if (key == m_pointed)
        return;
    const QString left = std::exchange(m_pointed, key);
    if (!left.isEmpty())
        animate(left, 0);
    if (!key.isEmpty())
        animate(key, 1);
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
