#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

namespace quillmer::AppUpdateService {

// The update site's version manifest. "version" and "dmg_url" are required (the image is a
// .tar.gz of the application directory; the key keeps its historical name); null under an
// optional key is absent, a wrong type fails the whole manifest.
struct Manifest {
    QString version;
    std::optional<qint64> build;
    std::optional<QString> notes;
    QString dmg_url;
    std::optional<QString> sha256;
    // Decoded and kept, never consulted.
    std::optional<QString> min_macos;

    static Manifest decode(const json::Reader& r);
    bool operator==(const Manifest&) const = default;
};

} // namespace quillmer::AppUpdateService
