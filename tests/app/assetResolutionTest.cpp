/*
 * Checks how the answer to an asset lookup is read. Literal JSON goes through answer() into an
 * AssetByHashResponse, and tables of cases then compare the found and carried flags, the fields
 * kept for a task and the log line. Labels are tested apart, from plain strings.
 */
#include "app/assetResolution.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quillmer {
namespace {

// Malformed JSON parses to an empty object, so a typo in a case acts like an answer without keys
// instead of failing here.
AssetByHashResponse answer(const char* json)
{
    return AssetByHashResponse::decode(json::Reader(QJsonDocument::fromJson(json).object()));
}

// Being found and carrying an asset are separate: an asset number without an id is found but not
// carried, and an asset with an id counts for nothing unless `found` is true.
TEST(AssetResolution, OnlyAFoundAssetWithAnIdIsCarried)
{
    const struct {
        const char* json;
        bool found;
        bool carries;
    } cases[] = {
        {R"({"found": true, "asset": {"id": 1}})", true, true},          {R"({"found": true})", true, false},
        {R"({"found": true, "asset": {"asset_no": "A"}})", true, false}, {R"({"asset": {"id": 1}})", false, false},
        {R"({"found": false, "asset": {"id": 1}})", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssetResolution::saysFound(answer(c.json)), c.found) << c.json;
        EXPECT_EQ(AssetResolution::carriesAsset(answer(c.json)), c.carries) << c.json;
    }
}

TEST(AssetResolution, FieldsAndLogLineFollowWhatTheAnswerHolds)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The series id comes from the asset (4) and falls back to the series object (6) when the
    // asset has none. A missing asset number prints as #9, an empty one stays empty. A
    // distribution entry without a consumer code is dropped; one with an empty code stays in the
    // consumer list but not in the summary.
    const struct {
        const char* json;
        const char* line;
        const char* summary;
        QList<QString> consumers;
        std::optional<qint64> seriesId;
        std::optional<qint64> episode;
        std::optional<QString> seriesNo;
    } cases[] = {
        {R"({"found": true, "asset": {"id": 9, "series_id": 4, "episode_no": 2}})",
         "对账成功 · asset=#9 · 分发：尚未分发",
         "尚未分发",
         {},
         4,
         2,
         std::nullopt},
        {R"({"found": true, "asset": {"id": 9, "asset_no": ""}, "series": {"id": 6, "series_no": "S-6", "title": ""},
             "distribute": [{"consumer_code": "a", "status": ""}, {"status": "x"}, {"consumer_code": ""}]})",
         "对账成功 · asset= · 分发：a",
         "a",
         {"a", ""},
         6,
         std::nullopt,
         QStringLiteral("S-6")},
        {R"({"found": true, "asset": {"id": 9, "asset_no": "N", "series_id": 4, "episode_no": 2},
             "series": {"title": "剧"}, "distribute": [{"consumer_code": "a", "status": "ok"}, {"consumer_code": "b"}]})",
         "对账成功 · asset=N · 短剧「剧」 · 分发：a(ok) · b",
         "a(ok) · b",
         {"a", "b"},
         4,
         2,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const AssetByHashResponse a = answer(c.json);
        const ResolvedAssetFields f = AssetResolution::fieldsOf(a, now);
        EXPECT_EQ(f.distributeSummary, QString::fromUtf8(c.summary)) << c.json;
        EXPECT_EQ(f.distributeConsumers, c.consumers) << c.json;
        EXPECT_EQ(f.seriesId, c.seriesId) << c.json;
        EXPECT_EQ(f.episodeNo, c.episode) << c.json;
        EXPECT_EQ(f.seriesNo, c.seriesNo) << c.json;
        EXPECT_EQ(f.resolvedAt, now);
        EXPECT_EQ(AssetResolution::linkedMessage(a, *f.distributeSummary), QString::fromUtf8(c.line)) << c.json;
    }
}

// A missing summary gets a placeholder, but a missing or empty number gives no label at all, even
// with a summary.
TEST(AssetResolution, ALabelNeedsAnAssetNumber)
{
    EXPECT_EQ(AssetResolution::label(QStringLiteral("A-1"), std::nullopt), QStringLiteral("A-1 · 未分发"));
    EXPECT_EQ(AssetResolution::label(QStringLiteral("A-1"), QStringLiteral("qq")), QStringLiteral("A-1 · qq"));
    EXPECT_EQ(AssetResolution::label(QString(), QStringLiteral("qq")), std::nullopt);
    EXPECT_EQ(AssetResolution::label(std::nullopt, QStringLiteral("qq")), std::nullopt);
}

} // namespace
} // namespace quillmer
