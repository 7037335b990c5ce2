#pragma once

#include "base/error.h"

#include <QString>

namespace quillmer {

// A self-update that could not go on. The description is the text the user sees.
class UpdateError : public Error {
public:
    enum class Kind {
        downloadFailed, // "下载失败：" + detail ("HTTP 404")
        checksumMismatch, // the image's SHA-256 is not the manifest's
        unsafeAddress, // neither https nor http with a "sha256" to check against
        installFailed, // the install script could not be written or started
        tooLarge, // a manifest or image above its size limit; the detail says which and the limit
    };

    explicit UpdateError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
};

} // namespace quillmer
