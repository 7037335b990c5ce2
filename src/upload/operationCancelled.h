#pragma once

#include "base/error.h"

namespace quillmer {

// Thrown by work that noticed its cancellation token at a check; the engine turns it into a
// paused task, never into a failure.
class OperationCancelled : public Error {
public:
    QString description() const override;
};

} // namespace quillmer
