/*
 * Shows a badge label by rewriting the window's title, and keeps the label readable even after the
 * window is destroyed.
 */
#include "shell/windowTitleDockTile.h"

#include <QWidget>

namespace quillmer {

WindowTitleDockTile::WindowTitleDockTile(QWidget* window)
    : m_window(window)
{
}

void WindowTitleDockTile::setBadgeLabel(const std::optional<QString>& label)
{
    m_label = label;
    if (m_window)
        m_window->setWindowTitle(titleFor(label));
}

QString WindowTitleDockTile::titleFor(const std::optional<QString>& label)
{
    const QString name = QStringLiteral("quillmer");
    // An empty label counts as none, so no dash is left trailing.
    if (!label || label->isEmpty())
        return name;
    return name + QStringLiteral(" — ") + *label;
}

} // namespace quillmer
