#pragma once

#include "support/tempDir.h"

#include <QString>

namespace quillmer::test {

// The folder a screens test writes its PNG files into for review: $QUILLMER_SCREENS_DIR when
// set, else a scratch folder removed with this object.
class ScreensDir {
public:
    ScreensDir();
    QString path() const { return m_path; }
    // The file of the screen `name` ("files-tree-light") in the folder.
    QString png(const QString& name) const { return m_path + u'/' + name + QStringLiteral(".png"); }

private:
    TempDir m_scratch;
    QString m_path;
};

} // namespace quillmer::test
