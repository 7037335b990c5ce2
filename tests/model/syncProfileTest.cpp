/*
 * Checks that a sync profile survives JSON decoding and encoding without loss, and that bad input
 * is refused with the path of the offending member. A full document covers presence, a minimal one
 * covers absence, and a table of documents with a single fault each covers failure. An absent
 * optional is a value of its own, distinct from false.
 */
#include "model/syncProfile.h"

#include "jsonFixture.h"

#include <gtest/gtest.h>

using namespace quillmer;
using quillmer::test::decoded;
using quillmer::test::failurePath;
using quillmer::test::object;

namespace {

// Every member of every record of the profile set, with values that are easy to tell apart.
const char* const kFullProfile = R"({
  "account": {"id": 9007199254740993, "username": "li", "display_name": "小李",
              "mfa_required": false, "mfa_enabled": true},
  "upload": {"node_id": "east-1", "collector_node_pk": 12, "incoming_rel_path": "in/a",
             "upload_base_url": "https://n1.example/up", "use_api_inbox": true,
             "inbox_path_prefix": "/v1/mac-inbox", "category": "duanju", "max_concurrency": 6,
             "rate_limit_bps": 5000000000, "direct_upload": false,
             "control_url": "https://n1.example/ctl", "capabilities_url": "https://n1.example/cap",
             "node_endpoints": ["https://a", "https://b"], "ticket_path": "/t"},
  "features": {"force_reupload": true, "pause": false, "hash_check": true, "choose_target": false},
  "targets": [
    {"target_key": "k1", "collector_node_pk": -3, "node_id": "east-1", "name": "Node A",
     "status": true, "online": false, "audit_status": "approved",
     "last_heartbeat_at": "2024-05-01T10:00:00Z", "client_version": "1.2.3", "client_kind": "agent",
     "host": "n1.example", "ssh_host": "ssh.n1.example", "storage_path": "/data",
     "incoming_rel_path": "in/a", "incoming_abs_path": "/data/in/a", "ql_incoming_path": "/ql/in",
     "category": "short", "inbox_enabled": true, "inbox_configured": true, "inbox_installed": false,
     "inbox_live": true, "inbox_hint": "ok", "direct_upload": true, "control_url": "https://c",
     "disk_hint": "80%", "is_default": true, "selectable": false},
    {"collector_node_pk": 4, "node_id": "west-2"}
  ],
  "require_target_choice": true
})";

} // namespace

// The comparison of whole objects at the end catches a member that is lost on the way in or out.
// The single checks before it catch values that land in the wrong field.
TEST(SyncProfile, FullDocumentDecodesEveryMemberAndEncodesBackToTheSameObject)
{
    const SyncProfile p = decoded<SyncProfile>(kFullProfile);

    // This is 2 to the power 53 plus 1, which a double can't hold: it would come back as
    // 9007199254740992. The check fails if ids pass through floating point.
    EXPECT_EQ(p.account.id, 9007199254740993LL);
    EXPECT_EQ(p.account.display_name, QStringLiteral("小李"));
    // An empty optional is not equal to false, so this proves that the member was both present and
    // false.
    EXPECT_EQ(p.account.mfa_required, false);
    // Above the 32-bit range, so a narrower integer would not keep it.
    EXPECT_EQ(p.upload.rate_limit_bps, 5000000000LL);
    EXPECT_EQ(p.upload.node_endpoints, (QList<QString>{"https://a", "https://b"}));
    EXPECT_EQ(p.upload.ticket_path, QStringLiteral("/t"));
    // Stops the test if the group is absent, since the next check dereferences it.
    ASSERT_TRUE(p.features);
    EXPECT_EQ(p.features->choose_target, false);
    ASSERT_TRUE(p.targets);
    // The size is settled first because at() requires a valid index.
    ASSERT_EQ(p.targets->size(), 2);
    EXPECT_EQ(p.targets->at(0).collector_node_pk, -3);
    EXPECT_EQ(p.targets->at(0).disk_hint, QStringLiteral("80%"));
    EXPECT_EQ(p.targets->at(0).selectable, false);
    // Built from defaults plus the two members in the JSON, so equality also proves that the other
    // members stayed absent.
    SyncTargetInfo second;
    second.collector_node_pk = 4;
    second.node_id = "west-2";
    EXPECT_EQ(p.targets->at(1), second);
    EXPECT_EQ(p.require_target_choice, true);

    EXPECT_EQ(p.encode(), object(kFullProfile));
}

// A null is read as an absent member and an unknown key is ignored; neither is written back.
TEST(SyncProfile, MinimalDocumentKeepsOptionalsAbsentThroughARoundTrip)
{
    const char* const minimal = R"({"account": {"id": 1, "username": "u", "display_name": "U",
                                                "mfa_enabled": null},
                                    "upload": {"incoming_rel_path": "in", "category": null},
                                    "targets": null, "unknown": [1, 2]})";
    const SyncProfile p = decoded<SyncProfile>(minimal);

    // An upload target needs only its relative path. Comparing with an otherwise default object
    // shows that the rest is absent, the null category included.
    UploadTarget upload;
    upload.incoming_rel_path = "in";
    EXPECT_EQ(p.upload, upload);
    EXPECT_FALSE(p.account.mfa_enabled);
    EXPECT_FALSE(p.features);
    EXPECT_FALSE(p.targets);
    EXPECT_EQ(p.encode(), object(R"({"account": {"id": 1, "username": "u", "display_name": "U"},
                                     "upload": {"incoming_rel_path": "in"}})"));
    test::expectRoundTrip(p);
}

TEST(SyncProfile, AbsentSwitchesDifferFromFalseOnes)
{
    const SyncFeatures empty = decoded<SyncFeatures>("{}");
    const SyncFeatures allFalse = decoded<SyncFeatures>(
        R"({"force_reupload": false, "pause": false, "hash_check": false, "choose_target": false})");

    EXPECT_EQ(empty, SyncFeatures{});
    // If these compared equal, a switch that was not given could not be told from one that is
    // turned off.
    EXPECT_NE(empty, allFalse);
    // Absent switches leave no trace in the JSON, not even a null.
    EXPECT_EQ(empty.encode(), QJsonObject());
    test::expectRoundTrip(allFalse);
}

// A bad member fails the whole profile, even when it is optional or sits inside a list entry. The
// path joins names with dots and counts list positions from zero, so targets[1].node_id is the
// missing node_id of the second target. Types are strict: 1.5 is no id, "100" no rate, and 0 or 1
// no switch.
TEST(SyncProfile, OneBadMemberAnywhereFailsTheWholeProfileAndNamesIt)
{
    struct Case {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"upload": {"incoming_rel_path": "in"}})", "account"},
        {R"({"account": {"id": 1, "username": "u"}, "upload": {"incoming_rel_path": "in"}})", "account.display_name"},
        {R"({"account": {"id": 1.5, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in"}})",
         "account.id"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U", "mfa_required": "yes"},
             "upload": {"incoming_rel_path": "in"}})",
         "account.mfa_required"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"}, "upload": {}})", "upload.incoming_rel_path"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in", "node_endpoints": ["a", 2]}})",
         "upload.node_endpoints[1]"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in", "rate_limit_bps": "100"}})",
         "upload.rate_limit_bps"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in"}, "features": {"pause": 1}})",
         "features.pause"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in"},
             "targets": [{"collector_node_pk": 1, "node_id": "a"}, {"collector_node_pk": 2}]})",
         "targets[1].node_id"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in"},
             "targets": [{"collector_node_pk": "1", "node_id": "a"}]})",
         "targets[0].collector_node_pk"},
        {R"({"account": {"id": 1, "username": "u", "display_name": "U"},
             "upload": {"incoming_rel_path": "in"}, "require_target_choice": 0})",
         "require_target_choice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failurePath<SyncProfile>(c.json), QString::fromUtf8(c.path)) << c.json;
}
