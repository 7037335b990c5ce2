/*
 * Turns the answer of an asset look-up into the fields to keep and the texts to show. fieldsOf and
 * linkedMessage are meant for answers that pass carriesAsset, yet they replace a missing asset
 * with an empty one instead of failing. The functions keep no state, and the current time is
 * passed in.
 */
#include "app/assetResolution.h"

#include <QStringList>

namespace quillmer::AssetResolution {

bool saysFound(const AssetByHashResponse& answer)
{
    return answer.found.value_or(false);
}

bool carriesAsset(const AssetByHashResponse& answer)
{
    // Tests that an id is present, not its value, so an id of 0 passes.
    return saysFound(answer) && answer.asset && answer.asset->id;
}

QString distributionSummary(const std::optional<QList<AssetByHashResponse::DistributeItem>>& items)
{
    QStringList labels;
    for (const auto& item : items.value_or(QList<AssetByHashResponse::DistributeItem>())) {
        // Items without a code are left out whole, status included: a(ok), an empty code and b
        // without a status give "a(ok) · b".
        if (!item.consumer_code || item.consumer_code->isEmpty())
            continue;
        QString label = *item.consumer_code;
        if (item.status && !item.status->isEmpty())
            label += u'(' + *item.status + u')';
        labels.append(label);
    }
    return labels.isEmpty() ? QStringLiteral("尚未分发") : labels.join(QStringLiteral(" · "));
}

ResolvedAssetFields fieldsOf(const AssetByHashResponse& answer, const QDateTime& now)
{
    const AssetByHashResponse::AssetInfo asset = answer.asset.value_or(AssetByHashResponse::AssetInfo());
    const std::optional<AssetByHashResponse::SeriesInfo>& series = answer.series;
    ResolvedAssetFields f;
    f.assetId = asset.id;
    f.assetNo = asset.asset_no;
    f.publishStatus = asset.publish_status;
    f.kind = asset.kind;
    // The series block wins over the asset's own series id, field by field: a block without an id
    // still supplies its number and title while the id comes from the asset.
    f.seriesId = series && series->id ? series->id : asset.series_id;
    if (series) {
        f.seriesNo = series->series_no;
        f.seriesTitle = series->title;
    }
    f.episodeNo = series && series->episode_no ? series->episode_no : asset.episode_no;
    QList<QString> consumers;
    for (const auto& item : answer.distribute.value_or(QList<AssetByHashResponse::DistributeItem>())) {
        if (item.consumer_code)
            consumers.append(*item.consumer_code);
    }
    // The list is set even when it is empty, which tells "resolved, no consumers" from "not
    // resolved".
    f.distributeConsumers = consumers;
    f.distributeSummary = distributionSummary(answer.distribute);
    f.resolvedAt = now;
    return f;
}

QString linkedMessage(const AssetByHashResponse& answer, const QString& summary)
{
    const AssetByHashResponse::AssetInfo asset = answer.asset.value_or(AssetByHashResponse::AssetInfo());
    // Without an asset number the id stands in, so id 42 shows as "#42".
    const QString assetText = asset.asset_no ? *asset.asset_no : QString(u'#' + QString::number(asset.id.value_or(0)));
    QString seriesText;
    // The episode is named only together with a titled series.
    if (answer.series && answer.series->title && !answer.series->title->isEmpty()) {
        seriesText = QStringLiteral(" · 短剧「") + *answer.series->title + QStringLiteral("」");
        if (answer.series->episode_no)
            seriesText += QStringLiteral(" 第") + QString::number(*answer.series->episode_no) + QStringLiteral("集");
    }
    return QStringLiteral("对账成功 · asset=") + assetText + seriesText + QStringLiteral(" · 分发：") + summary;
}

std::optional<QString> label(const std::optional<QString>& assetNo, const std::optional<QString>& summary)
{
    if (!assetNo || assetNo->isEmpty())
        return std::nullopt;
    // Only a missing summary gets the replacement text; an empty one is kept.
    return *assetNo + QStringLiteral(" · ") + summary.value_or(QStringLiteral("未分发"));
}

} // namespace quillmer::AssetResolution
