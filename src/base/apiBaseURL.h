#pragma once

#include <QString>

// The rules for the control-plane address a user types or imports: one canonical form (scheme,
// host, optional port and path prefix, no slash at either end) and whether that form is usable.
// They live here, below every layer, because stored and imported settings are checked with them
// as well as the requests built on them.
namespace quillmer::APIBaseURL {

// Trims white space and line ends, then runs of "/" at both ends; puts "https://" in front of a
// text without "://"; trims "/" at both ends once more. Nothing inside the text changes (no
// lower-casing, no percent-encoding). Blank input gives the empty string.
QString normalize(const QString& text);

// Whether the normalised text parses as an absolute http or https URL (scheme compared in
// lower case) with a non-empty host.
bool isValid(const QString& text);

} // namespace quillmer::APIBaseURL
