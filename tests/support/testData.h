#pragma once

#include <QByteArray>
#include <QString>

namespace quillmer::test {

// `size` pseudo-random bytes, the same for the same seed, every byte written.
QByteArray randomBytes(qsizetype size, quint32 seed = 1);

// The SHA-256 of a file as the system's sha256sum prints it (64 lower-case hex digits), so tests
// check our hashes and transfers against a tool we did not write.
QString sha256sum(const QString& path);

} // namespace quillmer::test
