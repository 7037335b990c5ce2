#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillmer {

// The browser's selected paths, shared by its modes, with the anchor a Shift-click extends from.
// The anchor is the last path clicked without Shift (plainly or with Ctrl); paths keep the order
// they were selected in, so actions on the selection run in a stable order.
class FileSelection {
public:
    enum class Click { plain, toggle, extend };

    const QStringList& paths() const { return m_order; }
    bool contains(const QString& path) const { return m_set.contains(path); }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    const std::optional<QString>& anchor() const { return m_anchor; }

    // A click on `path` with the rows shown, in order. toggle: in or out, nothing else changes.
    // extend (with something selected): exactly the rows from the anchor to the path; without an
    // anchor, the first selected path in row order stands in; an anchor or path not among the
    // rows selects the path alone. plain (or extend with nothing selected): the path alone.
    void click(const QString& path, Click kind, const QStringList& rows);
    void selectOnly(const QString& path);
    void clear();
    // A renamed item: the path itself and everything under it follow, anchor included.
    void rename(const QString& from, const QString& to);
    // Drops the paths `exists` says are gone; whether any went.
    bool dropMissing(const std::function<bool(const QString&)>& exists);
    void remove(const QString& path);

private:
    void insert(const QString& path);

    QStringList m_order;
    QSet<QString> m_set;
    std::optional<QString> m_anchor;
};

} // namespace quillmer
