#pragma once

#include "base/error.h"

namespace quillmer {

// Why starting at login is not on after enable(). The description is the text the user sees.
class LaunchAtLoginError : public Error {
public:
    enum class Kind {
        requiresApproval, // registered, but the user must still allow it
        missingExecutable, // the client does not know its own program
    };

    explicit LaunchAtLoginError(Kind kind);

    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

} // namespace quillmer
