#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

namespace quillmer {

// The order people expect of file names and paths: numbers by value ("ep2" before "ep10"),
// letters without regard to case. A collator of the user's locale does this; under the "C"
// locale Qt's collator falls back to plain code-unit order and ignores the numeric mode, so
// there an English collator stands in. One instance per thread: collators are not shared.
class NaturalOrder {
public:
    NaturalOrder();
    // Negative, zero or positive as a sorts before, with or after b.
    int compare(const QString& a, const QString& b) const { return m_collator.compare(a, b); }
    bool operator()(const QString& a, const QString& b) const { return compare(a, b) < 0; }
    // A key whose byte order is this order, for sorting many strings.
    QCollatorSortKey sortKey(const QString& s) const { return m_collator.sortKey(s); }
    // Sorts stably in ascending natural order.
    void sort(QStringList& list) const;

private:
    QCollator m_collator;
};

} // namespace quillmer
