#pragma once

#include "api/assetByHashResponse.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// The published asset of a content hash, as a task and a ledger entry keep it (the same members
// under the same names, so ResolvedAsset::copy moves it into either).
struct ResolvedAssetFields {
    std::optional<qint64> assetId;
    std::optional<QString> assetNo;
    std::optional<QString> publishStatus;
    std::optional<qint64> kind;
    std::optional<qint64> seriesId;
    std::optional<QString> seriesNo;
    std::optional<QString> seriesTitle;
    std::optional<qint64> episodeNo;
    std::optional<QList<QString>> distributeConsumers;
    std::optional<QString> distributeSummary;
    std::optional<QDateTime> resolvedAt;
};

// How an asset look-up's answer reads: whether it names an asset, what a task keeps of it, and
// the texts the log and the file browser show.
namespace AssetResolution {

// The answer says found.
bool saysFound(const AssetByHashResponse& answer);
// It says found and names an asset with an id: only then are asset fields written.
bool carriesAsset(const AssetByHashResponse& answer);
// "code(status) · code": the items with a non-empty code, in answer order; "尚未分发" when none.
QString distributionSummary(const std::optional<QList<AssetByHashResponse::DistributeItem>>& items);
// What a task or ledger entry keeps of an answer that carries an asset, resolved at `now`.
ResolvedAssetFields fieldsOf(const AssetByHashResponse& answer, const QDateTime& now);
// The "asset_linked" log line of an answer that carries an asset.
QString linkedMessage(const AssetByHashResponse& answer, const QString& summary);
// "<asset no> · <distribution>" for a file whose asset number is known; none otherwise.
std::optional<QString> label(const std::optional<QString>& assetNo, const std::optional<QString>& summary);

} // namespace AssetResolution
} // namespace quillmer
