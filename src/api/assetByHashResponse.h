#pragma once

#include "base/json.h"

#include <QList>

#include <optional>

namespace quillmer {

// What the control plane's catalogue knows about a content hash: whether it holds an asset,
// the asset, its series and its distributions. Every member is optional; a member of the wrong
// type fails the whole answer.
struct AssetByHashResponse {
    struct AssetInfo {
        std::optional<qint64> id;
        std::optional<QString> asset_no;
        std::optional<QString> title;
        std::optional<qint64> kind;
        std::optional<QString> publish_status;
        std::optional<qint64> series_id;
        std::optional<qint64> episode_no;
        std::optional<QString> video_url;
        std::optional<QString> cover_plain_url;
        std::optional<QString> source_product;
        std::optional<QString> source_table;
        std::optional<QString> task_no;

        static AssetInfo decode(const json::Reader& r);
        bool operator==(const AssetInfo&) const = default;
    };

    struct SeriesInfo {
        std::optional<qint64> id;
        std::optional<QString> series_no;
        std::optional<QString> title;
        std::optional<qint64> episode_no;
        std::optional<QString> episode_title;

        static SeriesInfo decode(const json::Reader& r);
        bool operator==(const SeriesInfo&) const = default;
    };

    struct DistributeItem {
        std::optional<QString> consumer_code;
        std::optional<QString> status;
        std::optional<QString> batch_no;
        std::optional<QString> updated_at; // the server's text, unparsed
        std::optional<QString> source;

        static DistributeItem decode(const json::Reader& r);
        bool operator==(const DistributeItem&) const = default;
    };

    std::optional<bool> ok;
    std::optional<bool> found;
    std::optional<QString> content_hash;
    std::optional<QString> message;
    std::optional<AssetInfo> asset;
    std::optional<SeriesInfo> series;
    std::optional<QList<DistributeItem>> distribute;

    static AssetByHashResponse decode(const json::Reader& r);
    bool operator==(const AssetByHashResponse&) const = default;
};

} // namespace quillmer
