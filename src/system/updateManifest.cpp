/*
 * Reads the fields of the update manifest from JSON into a plain value.
 */
#include "system/updateManifest.h"

namespace quillmer::AppUpdateService {

Manifest Manifest::decode(const json::Reader& r)
{
    Manifest m;
    m.version = r.string(u"version");
    // Stays empty when the site gives no build number.
    m.build = r.optInteger(u"build");
    m.notes = r.optString(u"notes");
    m.dmg_url = r.string(u"dmg_url");
    m.sha256 = r.optString(u"sha256");
    m.min_macos = r.optString(u"min_macos");
    return m;
}

} // namespace quillmer::AppUpdateService
