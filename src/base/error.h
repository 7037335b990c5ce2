#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quillmer {

// Base of every typed error the client throws. description() is the Chinese text a user sees;
// what() gives the same text as UTF-8 for logs and test failures.
class Error : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

} // namespace quillmer
