#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmer {

// What the image's server answered and the SHA-256 (lower-case hexadecimal) of the body written.
struct ImageTransfer {
    int status = 0;
    QString sha256;
};

// The update image fetched on a thread of its own, with its own network manager: the body goes
// to the file and into the SHA-256 as it arrives, in small pieces, so neither a large image nor a
// slow disk holds up the calling thread (the GUI's). The calling thread only awaits the end.
namespace UpdateImageTransfer {

using Progress = std::function<void(qint64 received, qint64 total)>;

// Downloads `url` into `path` (created or emptied) under UpdateFetch's rules and limits (idle
// time-out, `maxBytes`). `progress` runs on the calling thread. Throws what UpdateFetch throws,
// or FileError when `path` cannot be written; `path` is left as it is for the caller to remove.
// When the application quits, the transfer is cancelled and its thread joined.
QCoro::Task<ImageTransfer> run(QUrl url, std::optional<QSslConfiguration> tls, QString path,
                               std::chrono::milliseconds idle, qint64 maxBytes, Progress progress);

} // namespace UpdateImageTransfer
} // namespace quillmer
