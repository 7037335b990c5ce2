#pragma once

#include <QString>

namespace quillmer {

// The two per-user folders the client keeps its files in: the XDG data home (where a Mac keeps
// "Application Support") and the XDG config home (where it keeps "Library/Preferences").
// Tests pass their own roots.
struct StorageRoots {
    QString dataHome;
    QString configHome;

    bool operator==(const StorageRoots&) const = default;

    // $XDG_DATA_HOME and $XDG_CONFIG_HOME when they hold absolute paths, else ~/.local/share and
    // ~/.config, as the XDG base-directory rules say.
    static StorageRoots fromEnvironment();
};

} // namespace quillmer
