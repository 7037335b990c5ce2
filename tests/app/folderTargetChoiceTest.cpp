/*
 * Checks the rules that link a folder's stored upload target to the targets on offer: which one
 * matches the stored binding, which one is preselected, and whether saving refreshes, keeps or
 * replaces the binding. The functions are called directly on small structs, with no model, server
 * or window. The helpers build those structs from C strings in which a null pointer means an
 * absent value and "" a present but empty one, a difference that several cases depend on.
 */
#include "app/folderTargetChoice.h"

#include <gtest/gtest.h>

using namespace quillmer;
using namespace quillmer::FolderTargetChoice;

namespace {

// A null path or category leaves the optional unset, while "" sets it to an empty string. The
// node's text id is derived from pk, so targets with the same pk agree on both.
SyncTargetInfo target(const char* key, qint64 pk, const char* path, const char* category)
{
    SyncTargetInfo t;
    t.target_key = QString::fromUtf8(key);
    t.collector_node_pk = pk;
    t.node_id = QStringLiteral("node-%1").arg(pk);
    if (path)
        t.incoming_rel_path = QString::fromUtf8(path);
    if (category)
        t.category = QString::fromUtf8(category);
    return t;
}

// Sets just the id and the three binding fields; a pk of nullopt makes a folder with no stored
// node.
SyncFolder boundFolder(std::optional<qint64> pk, const char* path, const char* category)
{
    SyncFolder f;
    f.id = QUuid::createUuid();
    f.targetNodePk = pk;
    if (path)
        f.targetIncomingRelPath = QString::fromUtf8(path);
    if (category)
        f.targetCategory = QString::fromUtf8(category);
    return f;
}

// Null has to become nullopt, because fromUtf8 on a null pointer would give an optional that holds
// a null string, and that does not equal "no key".
std::optional<QString> key(const char* k)
{
    return k ? std::optional<QString>(QString::fromUtf8(k)) : std::nullopt;
}

} // namespace

// Where a whole match is expected among several targets on the node, a wrong target on that node
// comes first. The fallback would return that one, so the expected key proves that the first pass
// found it. In the trimming case "b" leads on node 7, yet "a" wins because its category equals the
// stored one without the spaces. In the fallback case "n8" agrees on path and category but sits on
// node 8, so "n7" is taken.
TEST(FolderTargetChoice, MatchingKeyTriesTheWholeBindingThenTheNodeAlone)
{
    struct Case {
        const char* what;
        SyncFolder folder;
        QList<SyncTargetInfo> targets;
        const char* expected;
    } cases[] = {
        {"the category matches after trimming",
         boundFolder(7, "a", "duanshipin"),
         {target("b", 7, "b", "duanshipin"), target("a", 7, "a", "  duanshipin ")},
         "a"},
        {"nothing matches whole: the first target on the node",
         boundFolder(7, "a", "duanshipin"),
         {target("n8", 8, "a", "duanshipin"), target("n7", 7, "b", "duanshipin")},
         "n7"},
        {"no stored node: none", boundFolder(std::nullopt, "a", nullptr), {target("a", 7, "a", nullptr)}, nullptr},
        {"node not offered: none", boundFolder(9, "a", nullptr), {target("a", 7, "a", nullptr)}, nullptr},
        {"an empty stored path skips the path test",
         boundFolder(7, "", "x"),
         {target("other", 7, "b", "y"), target("cat", 7, "z", "x")},
         "cat"},
        {"an absent stored category matches any category",
         boundFolder(7, "a", nullptr),
         {target("b", 7, "b", nullptr), target("a", 7, "a", "duanju")},
         "a"},
        {"an empty stored category matches only absent or blank ones in the first pass",
         boundFolder(7, "a", ""),
         {target("short", 7, "a", "duanshipin"), target("blank", 7, "a", "  ")},
         "blank"},
        {"a stored path needs an equal path: untrimmed, case-sensitive",
         boundFolder(7, "In/", nullptr),
         {target("lower", 7, "in/", nullptr), target("bare", 7, "In", nullptr), target("same", 7, "In/", nullptr)},
         "same"},
    };
    // The checks do not stop at a failing row, and the row's text tells which rule broke.
    for (const Case& c : cases)
        EXPECT_EQ(matchingKey(c.folder, c.targets), key(c.expected)) << c.what;
}

TEST(FolderTargetChoice, PreselectsTheFirstSelectableDefaultElseTheFirstSelectable)
{
    // Both flags are optional because unset is a case of its own: an unset selectable counts as
    // selectable, and an unset default as no default.
    auto make = [](const char* k, std::optional<bool> isDefault, std::optional<bool> selectable) {
        SyncTargetInfo t = target(k, 1, k, nullptr);
        t.is_default = isDefault;
        t.selectable = selectable;
        return t;
    };
    // In the second row "a" is the default but is ruled out by selectable false. "b" then wins by
    // position, although "c" is the one marked selectable outright.
    struct Case {
        const char* what;
        QList<SyncTargetInfo> targets;
        const char* expected;
    } cases[] = {
        {"a later default", {make("a", std::nullopt, std::nullopt), make("b", true, std::nullopt)}, "b"},
        {"a default that is not selectable is passed over",
         {make("a", true, false), make("b", false, std::nullopt), make("c", std::nullopt, true)},
         "b"},
        {"no defaults: the first selectable",
         {make("a", std::nullopt, false), make("b", std::nullopt, std::nullopt)},
         "b"},
        {"nothing selectable: none", {make("a", true, false), make("b", std::nullopt, false)}, nullptr},
        {"empty: none", {}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preselectedKey(c.targets), key(c.expected)) << c.what;
}

TEST(FolderTargetChoice, OnlyATargetTheUserPickedRebinds)
{
    // The leading space is deliberate: the folder stores the category without it, and the two must
    // still count as the same binding.
    const SyncTargetInfo bound = target("bound", 7, "a", " duanshipin");
    // Node and category agree with the folder, so the path alone, "b" against "a", makes this
    // another binding.
    const SyncTargetInfo other = target("other", 7, "b", "duanshipin");
    const SyncFolder folder = boundFolder(7, "a", "duanshipin");
    // The folder's own binding only refreshes the target's names, picked or not.
    EXPECT_EQ(saveBinding(folder, bound, false), SaveBinding::refresh);
    EXPECT_EQ(saveBinding(folder, bound, true), SaveBinding::refresh);
    // Another target rebinds only when the user picked it, not when the sheet fell back to it.
    EXPECT_EQ(saveBinding(folder, other, false), SaveBinding::keep);
    EXPECT_EQ(saveBinding(folder, other, true), SaveBinding::rebind);
    // A folder bound to nothing: the preselected default keeps it so.
    EXPECT_EQ(saveBinding(boundFolder(std::nullopt, nullptr, nullptr), bound, false), SaveBinding::keep);
    // A first-pass match with a path the folder does not store is still another binding.
    EXPECT_EQ(saveBinding(boundFolder(7, nullptr, "duanshipin"), bound, false), SaveBinding::keep);
}
