#pragma once

#include <QString>

// The rules for the control-plane address a user types: one canonical form (scheme, host,
// optional port and path prefix, no trailing slash) and whether that form is usable.
namespace quillmer::APIBaseURL {

// Trims white space and line ends, then slashes at both ends; puts "https://" in front of a
// text that names no scheme; trims slashes once more. Nothing inside the text changes.
// Blank input gives the empty string.
QString normalize(const QString& text);

// Whether the normalised text is an absolute http or https URL with a host.
bool isValid(const QString& text);

} // namespace quillmer::APIBaseURL
