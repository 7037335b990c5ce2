/*
 * Checks how a list of sync targets is ordered and freed of duplicates. Each target gets a short
 * name that plays no part in the ordering, so comparing the names that come back shows both the
 * order and which duplicate was kept.
 */
#include "model/syncTargetListUtil.h"

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// A target on a node with a path and category (absent where null), named so the result's order
// can be read back.
SyncTargetInfo target(const char* name, qint64 pk, const char* path = nullptr, const char* category = nullptr,
                      bool isDefault = false)
{
    // Members not asked for stay absent, not empty or false, so the cases can set absent against
    // empty.
    SyncTargetInfo t;
    t.name = QString::fromUtf8(name);
    t.collector_node_pk = pk;
    t.node_id = QStringLiteral("node-%1").arg(pk);
    if (path)
        t.incoming_rel_path = QString::fromUtf8(path);
    if (category)
        t.category = QString::fromUtf8(category);
    if (isDefault)
        t.is_default = true;
    return t;
}

QStringList names(const QList<SyncTargetInfo>& targets)
{
    QStringList out;
    // A missing name becomes an empty entry, so the list keeps its length.
    for (const SyncTargetInfo& t : targets)
        out.append(t.name.value_or(QString()));
    return out;
}

} // namespace

// The result is as if targets were sorted first and later duplicates then dropped. In the case
// with a later default, that target sorts ahead of plain and is kept, and it also precedes other,
// whose node key 0 is lower. Categories are trimmed before they are compared: untrimmed, " short"
// would sort ahead of duanju. Full ties keep their input order.
TEST(UniqueAuthorizedTargets, OrdersDefaultFirstThenNodePathAndTrimmedCategoryAndDropsDuplicates)
{
    struct Case {
        const char* what;
        QList<SyncTargetInfo> input;
        QStringList expected;
    } cases[] = {
        {"empty", {}, {}},
        {"one entry unchanged", {target("a", 5, "x", "duanshipin")}, {"a"}},
        {"node keys ascending", {target("n3", 3), target("n1", 1), target("n2", 2)}, {"n1", "n2", "n3"}},
        {"a default goes first",
         {target("n3", 3, nullptr, nullptr, true), target("n1", 1), target("n2", 2)},
         {"n3", "n1", "n2"}},
        {"negative node keys sort as signed numbers", {target("p", 2), target("m", -1)}, {"m", "p"}},
        {"then the path, absent as empty",
         {target("b", 1, "b"), target("none", 1), target("a", 1, "a")},
         {"none", "a", "b"}},
        {"then the trimmed category",
         {target("short", 1, "p", " short"), target("long", 1, "p", "duanju ")},
         {"long", "short"}},
        {"categories equal after trimming are duplicates; the first in order stays",
         {target("first", 1, nullptr, "duanshipin"), target("second", 1, nullptr, " duanshipin ")},
         {"first"}},
        {"paths are not trimmed: a and a/ both stay",
         {target("slash", 1, "a/"), target("plain", 1, "a")},
         {"plain", "slash"}},
        {"a later default duplicate wins and comes first",
         {target("plain", 1, "p", "c"), target("other", 0), target("default", 1, "p", "c", true)},
         {"default", "other"}},
        {"an absent and an empty path are duplicates", {target("absent", 1), target("empty", 1, "")}, {"absent"}},
        {"absent and blank categories are duplicates",
         {target("absent", 1, "p"), target("blank", 1, "p", "  ")},
         {"absent"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(SyncTargetListUtil::uniqueAuthorizedTargets(c.input)), c.expected) << c.what;
}

// Node key, path and category decide what is a duplicate, so differing keys and node ids don't
// save the second entry. The winner comes back unchanged, with nothing merged in from the dropped
// one.
TEST(UniqueAuthorizedTargets, IgnoresTargetKeyAndNodeIdAndKeepsTheWinnerWhole)
{
    SyncTargetInfo a = target("a", 4, "in", "short");
    a.target_key = QStringLiteral("key-a");
    SyncTargetInfo b = target("b", 4, "in", "short");
    b.target_key = QStringLiteral("key-b");
    b.node_id = QStringLiteral("renamed");
    const QList<SyncTargetInfo> out = SyncTargetListUtil::uniqueAuthorizedTargets({a, b});
    // The size is asserted because first() needs a list that is not empty.
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.first(), a);
}
