#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace quillmer {

struct SyncFolder;
struct SyncProfile;
struct SyncTask;
struct TicketInfo;

// What an upload session is opened with besides the file: its category and its meta, the same
// for the chunked and the "sftp" paths.
namespace UploadSessionMeta {

// The folder-derived meta: "relative_path" (the file's path below the folder, compared on a "/"
// boundary; a file outside the folder keeps its path without the leading "/"),
// "sync_folder_name", and "drama" / "series_title" for a drama-series folder.
QMap<QString, QString> dramaUploadMeta(const SyncTask& task, const SyncFolder* folder);
// dramaUploadMeta plus "expect_cover" when a cover follows the video.
QMap<QString, QString> meta(const SyncTask& task, const SyncFolder* folder);
// The ticket's category, else the profile's (trimmed), else none.
std::optional<QString> category(const std::optional<TicketInfo>& ticket, const std::optional<SyncProfile>& profile);

} // namespace UploadSessionMeta

} // namespace quillmer
