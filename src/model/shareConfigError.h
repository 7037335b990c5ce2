#pragma once

#include "base/error.h"

namespace quillmer {

// Why a share configuration could not be exported or imported.
class ShareConfigError : public Error {
public:
    enum class Kind {
        invalidFormat,
        missingAPI,
        missingUsername,
        missingPassword,
        badAPIURL,
        encodeFailed,
        decodeFailed,
        cancelled,
    };

    explicit ShareConfigError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

} // namespace quillmer
