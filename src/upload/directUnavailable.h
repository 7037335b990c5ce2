#pragma once

#include "base/error.h"

namespace quillmer {

// Preparing the direct path to a node failed (ticket or node); the description is the reason.
class DirectUnavailable : public Error {
public:
    explicit DirectUnavailable(QString reason);
    QString description() const override;
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

} // namespace quillmer
