/*
 * Checks the texts a sync target derives from its raw fields: its id, its display name and the
 * path shown for incoming files, plus the JSON form of a target with only the required members.
 * The tables use null for an absent field, because absent, empty and blank values are not treated
 * alike everywhere.
 */
#include "model/syncTargetInfo.h"

#include "jsonFixture.h"

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

SyncTargetInfo target(qint64 pk, const QString& nodeId)
{
    SyncTargetInfo t;
    t.collector_node_pk = pk;
    t.node_id = nodeId;
    return t;
}

std::optional<QString> opt(const char* s)
{
    if (!s)
        return std::nullopt;
    return QString::fromUtf8(s);
}

} // namespace

// The composed id is node key, relative path and category joined by bars. Absent parts leave their
// bars in place, as in 12||, and nothing is trimmed. An empty key counts as absent, but one made
// of spaces is used as it is.
TEST(SyncTargetInfo, IdUsesANonEmptyTargetKeyVerbatimElseComposesNodePathAndCategory)
{
    struct Case {
        const char* targetKey;
        qint64 pk;
        const char* relPath;
        const char* category;
        const char* id;
    } cases[] = {
        {"key-7", 12, "in/a", "short", "key-7"},
        {"  ", 12, "in/a", nullptr, "  "},
        {"", 12, "in/a", nullptr, "12|in/a|"},
        {nullptr, 12, nullptr, nullptr, "12||"},
        {nullptr, -4, " in ", "Duanju", "-4| in |Duanju"},
    };
    for (const Case& c : cases) {
        SyncTargetInfo t = target(c.pk, "n");
        t.target_key = opt(c.targetKey);
        t.incoming_rel_path = opt(c.relPath);
        t.category = opt(c.category);
        EXPECT_EQ(t.id(), QString::fromUtf8(c.id)) << c.id;
    }
}

// The name is trimmed before it is compared with the node id, but the node id is not, so an id
// with a leading space differs from east-1 and both are shown.
TEST(SyncTargetInfo, DisplayNameShowsTheTrimmedNameWithTheNodeIdInFullWidthParentheses)
{
    struct Case {
        const char* name;
        const char* nodeId;
        const char* expected;
    } cases[] = {
        {"  Node A \n", "east-1", "Node A（east-1）"},
        {"east-1", "east-1", "east-1"},
        {" east-1 ", "east-1", "east-1"},
        {"   ", "east-1", "east-1"},
        {nullptr, "east-1", "east-1"},
        {"east-1", " east-1", "east-1（ east-1）"},
    };
    for (const Case& c : cases) {
        SyncTargetInfo t = target(1, QString::fromUtf8(c.nodeId));
        t.name = opt(c.name);
        EXPECT_EQ(t.displayName(), QString::fromUtf8(c.expected)) << c.expected;
    }
}

// The absolute path wins, then the ql path, each trimmed and skipped when blank. Otherwise storage
// and relative path are joined by a single slash: /data/ and /in/x/ give /data/in/x. Storage alone
// keeps its final slash; a relative path alone loses its outer slashes but keeps its spaces. If
// nothing is left, the result is absent, not empty.
TEST(SyncTargetInfo, DisplayIncomingAbsPathPrefersExplicitPathsThenJoinsStorageAndRelativePath)
{
    struct Case {
        const char* absPath;
        const char* qlPath;
        const char* storage;
        const char* relPath;
        const char* expected;
    } cases[] = {
        {" /abs/in ", "/ql", "/data", "in", "/abs/in"},   {"   ", "\t/ql/in\n", "/data", "in", "/ql/in"},
        {nullptr, " ", "/data/", "/in/x/", "/data/in/x"}, {nullptr, nullptr, "data", "in", "data/in"},
        {nullptr, nullptr, "//data//", "in", "/data/in"}, {nullptr, nullptr, " /data/ ", nullptr, "/data/"},
        {nullptr, nullptr, nullptr, "/in/x/", "in/x"},    {nullptr, nullptr, nullptr, " in ", " in "},
        {nullptr, nullptr, "  ", "///", nullptr},         {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SyncTargetInfo t = target(1, "n");
        t.incoming_abs_path = opt(c.absPath);
        t.ql_incoming_path = opt(c.qlPath);
        t.storage_path = opt(c.storage);
        t.incoming_rel_path = opt(c.relPath);
        EXPECT_EQ(t.displayIncomingAbsPath(), opt(c.expected)) << (c.expected ? c.expected : "<none>");
    }
}

TEST(SyncTargetInfo, NodeKeyAndIdAloneDecodeAndRoundTrip)
{
    const auto t = test::decoded<SyncTargetInfo>(R"({"collector_node_pk": 5, "node_id": "a",
                                                    "name": null, "extra": "ignored"})");
    EXPECT_EQ(t, target(5, "a"));
    EXPECT_EQ(t.encode(), test::object(R"({"collector_node_pk": 5, "node_id": "a"})"));
    // A missing node_id fails the target, and so does an optional member of the wrong type.
    EXPECT_EQ(test::failurePath<SyncTargetInfo>(R"({"collector_node_pk": 5})"), QStringLiteral("node_id"));
    EXPECT_EQ(test::failurePath<SyncTargetInfo>(R"({"collector_node_pk": 5, "node_id": "a", "online": "true"})"),
              QStringLiteral("online"));
}
