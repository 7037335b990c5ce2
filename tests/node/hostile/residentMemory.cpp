/*
 * Reads resident-memory figures from procfs and measures growth of the peak against a baseline
 * taken at construction.
 */
#include "residentMemory.h"

#include <QFile>

#include <stdexcept>

namespace quillmer::test {

namespace {

qint64 statusField(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("no /proc/self/status");
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel reports kB, so "VmRSS:  2048 kB" becomes 2048 * 1024 = 2097152 bytes.
        if (line.startsWith(prefix))
            return line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong() * 1024;
    }
    throw std::runtime_error("no such field in /proc/self/status");
}

} // namespace

ResidentMemory::ResidentMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // The reset comes before the baseline is read, so an earlier, higher peak cannot count as
    // growth.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        throw std::runtime_error("cannot reset the resident peak");
    clear.close();
    m_start = currentBytes();
}

qint64 ResidentMemory::peakAboveStart() const
{
    return statusField("VmHWM") - m_start;
}

qint64 ResidentMemory::currentBytes()
{
    return statusField("VmRSS");
}

} // namespace quillmer::test
