#pragma once

#include "upload/cancellationToken.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

class QThreadPool;

// Content hashing of files and chunks: SHA-256 through OpenSSL's EVP interface, which uses the
// CPU's SHA instructions, rendered as 64 lowercase hex digits.
namespace quillmer::UploadEngine {

// Hashes the whole file in 1 MiB reads on the calling thread; never holds more than one block.
// Throws FileReadError when the file cannot be opened or read, and Cancelled as soon as `cancel`
// (checked between blocks) fires.
QString sha256OfFile(const QString& path, const CancellationToken* cancel = nullptr);

// sha256OfFile on `pool`, awaited from a coroutine. The hashing stops at its next block once
// `cancel` fires, and otherwise runs to its end even when the awaiting coroutine is gone.
QCoro::Task<QString> sha256(QString path, QThreadPool* pool, CancellationToken cancel = CancellationToken());

QString sha256Hex(QByteArrayView bytes);

} // namespace quillmer::UploadEngine
