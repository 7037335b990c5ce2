#pragma once

#include "base/error.h"

namespace quillmer {

// A local file could not be opened or read; carries the path and the system's reason.
class FileReadError : public Error {
public:
    FileReadError(QString path, int errorNumber);
    QString description() const override;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_errno;
};

} // namespace quillmer
