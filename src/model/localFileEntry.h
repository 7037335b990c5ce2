#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmer {

// One item of a sync folder as the file browser lists it. Its absolute path is its identity.
struct LocalFileEntry {
    enum class Kind { folder, video, image, other };

    QString name;
    QString path;
    // Relative to the sync folder's root: "ep1.mp4", "season1/ep1.mp4".
    QString relativePath;
    bool isDirectory = false;
    // 0 when unknown (directories as a rule).
    qint64 sizeBytes = 0;
    std::optional<QDateTime> modifiedAt;
    Kind kind = Kind::other;
    // A video's paired cover, when it has one.
    std::optional<QString> pairedCoverPath;
    std::optional<QString> pairedCoverName;
    // Held by another file system than its directory's (a mount point, or a link onto another
    // mount): the listing did not look at it, so its size and date are unknown (and a link's
    // kind is taken from its name) until a look on that file system tells them.
    bool elsewhere = false;
    // That file system did not answer the look.
    bool notAnswering = false;

    bool operator==(const LocalFileEntry&) const = default;
};

// "folder", "video", "image" or "other".
QString rawValue(LocalFileEntry::Kind kind);

// One directory's entries, or (with no entries) the reason it could not be listed.
struct LocalListing {
    QList<LocalFileEntry> entries;
    std::optional<QString> error;

    bool operator==(const LocalListing&) const = default;
};

} // namespace quillmer
