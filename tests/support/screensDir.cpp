/*
 * Settles the output folder once, at construction, and creates it with missing parents.
 */
#include "support/screensDir.h"

#include <QDir>

namespace quillmer::test {

ScreensDir::ScreensDir()
    : m_path(qEnvironmentVariable("QUILLMER_SCREENS_DIR"))
{
    if (m_path.isEmpty())
        m_path = m_scratch.path();
    QDir().mkpath(m_path);
}

} // namespace quillmer::test
