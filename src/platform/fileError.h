#pragma once

#include "base/error.h"

#include <QString>

namespace quillmer {

// A file that could not be read or written, with the reason the system gave.
class FileError : public Error {
public:
    enum class Operation { read, write };

    FileError(Operation operation, QString path, QString reason);
    // The file's disk or network location did not answer in time.
    static FileError notAnswering(Operation operation, QString path);
    // Why, as every text that says so words it.
    static QString notAnsweringReason();

    Operation operation() const { return m_operation; }
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    QString description() const override;

private:
    Operation m_operation;
    QString m_path;
    QString m_reason;
};

} // namespace quillmer
