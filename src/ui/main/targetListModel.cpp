/*
 * Serves a list of targets and one selected key to a view as flat, read-only rows. The key is
 * stored apart from the list and compared with a target's id when asked for, so the two can be set
 * in either order and the key outlives a change of targets. Texts and the rule for enabled rows
 * come from TargetCardText, as in the delegate.
 */
#include "ui/main/targetListModel.h"

#include "ui/main/targetCardText.h"

namespace quillmer {

TargetListModel::TargetListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// A full reset, not a comparison of rows: views lose their current index, and references obtained
// from target() must not be used afterwards.
void TargetListModel::setTargets(const QList<SyncTargetInfo>& targets)
{
    beginResetModel();
    m_targets = targets;
    endResetModel();
}

void TargetListModel::setSelectedKey(const std::optional<QString>& key)
{
    if (key == m_selectedKey)
        return;
    m_selectedKey = key;
    // Reporting the whole range covers both the old and the new card without looking either up. An
    // empty list has no first or last index to report.
    if (!m_targets.isEmpty())
        emit dataChanged(index(0), index(int(m_targets.size()) - 1), {ChosenRole});
}

int TargetListModel::rowOf(const std::optional<QString>& key) const
{
    if (!key)
        return -1;
    for (int row = 0; row < m_targets.size(); ++row) {
        if (m_targets[row].id() == *key)
            return row;
    }
    return -1;
}

int TargetListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has a count of 0.
    return parent.isValid() ? 0 : int(m_targets.size());
}

QVariant TargetListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_targets.size())
        return {};
    const SyncTargetInfo& t = m_targets[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return t.displayName();
    case Qt::AccessibleTextRole:
        return QString(t.displayName() + QStringLiteral(" · ") + TargetCardText::stateLabel(t)
                       + (TargetCardText::isChosen(t, m_selectedKey) ? QStringLiteral(" · 已选") : QString()));
    case Qt::AccessibleDescriptionRole:
        return TargetCardText::plainSummary(t);
    case Qt::ToolTipRole:
        // Server texts shown literally: escaped inside an element, so Qt takes the tooltip as
        // rich text and shows the escaped characters as written.
        return QString(QStringLiteral("<p style=\"white-space:pre\">") + TargetCardText::plainSummary(t).toHtmlEscaped()
                       + QStringLiteral("</p>"));
    case ChosenRole:
        return TargetCardText::isChosen(t, m_selectedKey);
    case KeyRole:
        return t.id();
    default:
        return {};
    }
}

Qt::ItemFlags TargetListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_targets.size())
        return Qt::NoItemFlags;
    // Qt::ItemIsSelectable is not set even on enabled rows, so the choice is not held in the
    // view's selection but shown through ChosenRole.
    return TargetCardText::clickResult(m_targets[index.row()]) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace quillmer
