#pragma once

#include <QtGlobal>

namespace quillmer::test {

// The process's resident memory from /proc/self/status. Made, it resets the kernel's record of
// the peak (VmHWM) to the current size, so peakAboveStart() is the most the process held at any
// moment since, over what it held at the start.
class ResidentMemory {
public:
    ResidentMemory();
    qint64 startBytes() const { return m_start; }
    qint64 peakAboveStart() const;

    static qint64 currentBytes();

private:
    qint64 m_start;
};

} // namespace quillmer::test
