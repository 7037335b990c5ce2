#pragma once

#include "system/updateManifest.h"

#include <QUrl>

namespace quillmer::AppUpdateService {

// An update on offer: its manifest and the resolved, absolute address of its image.
struct AvailableUpdate {
    Manifest manifest;
    QUrl dmgURL;

    // The most of the release notes shown: their first lines, at most this many characters.
    static constexpr int maxNotesLines = 30;
    static constexpr qsizetype maxNotesCharacters = 2000;

    // The release notes, trimmed; "修复与改进。" when there are none; notes longer than the
    // limits above cut there, ending in "…".
    QString notes() const;
    // The manifest's "sha256" trimmed; empty when absent or blank (the image is then not
    // verified, which only an https address may do without).
    QString expectedSha256() const;
    bool operator==(const AvailableUpdate&) const = default;
};

} // namespace quillmer::AppUpdateService
