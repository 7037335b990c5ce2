/*
 * Makes repeatable test bytes, and gets a file's digest from an outside program.
 */
#include "support/testData.h"

#include <QProcess>
#include <QRandomGenerator>

namespace quillmer::test {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    const qsizetype words = size / 4;
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), words);
    // fillRange writes whole 32-bit words, so the remaining bytes are drawn singly: for size 10,
    // words is 2 and this loop fills bytes 8 and 9.
    for (qsizetype i = words * 4; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

QString sha256sum(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/sha256sum"), {path});
    process.waitForFinished();
    return QString::fromLatin1(process.readAllStandardOutput().left(64));
}

} // namespace quillmer::test
