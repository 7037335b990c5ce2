/*
 * Keeps an ordered list of selected paths, a set of the same paths for fast lookup, and an anchor
 * for range selection. Every change must update list and set together; insert guards against
 * duplicates, while rename and dropMissing rebuild the set from the list. The anchor is
 * independent of membership: it can name a path that is no longer selected.
 */
#include "ui/files/fileSelection.h"

#include "app/localPaths.h"

namespace quillmer {

void FileSelection::click(const QString& path, Click kind, const QStringList& rows)
{
    if (kind == Click::toggle) {
        if (contains(path))
            remove(path);
        else
            insert(path);
        // The anchor moves even when the click deselected the path, so a later extend can start
        // from a path that was toggled off and select it again.
        m_anchor = path;
        return;
    }
    if (kind == Click::extend && !isEmpty()) {
        std::optional<QString> from = m_anchor;
        if (!from) {
            for (const QString& row : rows) {
                if (contains(row)) {
                    from = row;
                    break;
                }
            }
        }
        const qsizetype a = from ? rows.indexOf(*from) : -1;
        const qsizetype b = rows.indexOf(path);
        if (a < 0 || b < 0) {
            selectOnly(path);
            return;
        }
        m_order.clear();
        m_set.clear();
        // With rows A to E and anchor D, extending to B selects B, C, D in row order and keeps D
        // as anchor; extending next to E gives D, E.
        for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i)
            insert(rows[i]);
        m_anchor = from;
        return;
    }
    selectOnly(path);
}

void FileSelection::selectOnly(const QString& path)
{
    m_order = {path};
    m_set = {path};
    m_anchor = path;
}

void FileSelection::clear()
{
    m_order.clear();
    m_set.clear();
    m_anchor.reset();
}

void FileSelection::rename(const QString& from, const QString& to)
{
    QStringList renamed;
    for (const QString& p : std::as_const(m_order))
        renamed.append(LocalPaths::rebased(p, from, to).value_or(p));
    m_order = renamed;
    m_set = QSet<QString>(renamed.begin(), renamed.end());
    if (m_anchor)
        m_anchor = LocalPaths::rebased(*m_anchor, from, to).value_or(*m_anchor);
}

bool FileSelection::dropMissing(const std::function<bool(const QString&)>& exists)
{
    const qsizetype before = m_order.size();
    m_order.removeIf([&](const QString& p) { return !exists(p); });
    m_set = QSet<QString>(m_order.begin(), m_order.end());
    // Tested apart from the list, since the anchor need not be selected; losing only the anchor
    // still returns false.
    if (m_anchor && !exists(*m_anchor))
        m_anchor.reset();
    return m_order.size() != before;
}

void FileSelection::remove(const QString& path)
{
    m_order.removeAll(path);
    m_set.remove(path);
}

void FileSelection::insert(const QString& path)
{
    if (m_set.contains(path))
        return;
    m_set.insert(path);
    m_order.append(path);
}

} // namespace quillmer
