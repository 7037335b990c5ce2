#pragma once

#include "platform/mountWork.h"

#include <QString>

// Per-user XDG autostart entries ($XDG_CONFIG_HOME/autostart/*.desktop) as launch at login reads
// them: the one it writes itself, and the one the desktop portal writes when it grants starting
// at login. Plain file reads: call them off the GUI thread.
namespace quillmer::AutostartEntry {

// The one MountWork lane of the autostart folder, so that reads and writes of its entries never
// run at once and a home folder on a share that stopped answering holds one thread of them.
constexpr MountWork::Lane lane{"autostart entries", 1};

enum class State {
    absent, // no file, or no "[Desktop Entry]" group in it
    on,
    off, // "Hidden=true" or "X-GNOME-Autostart-enabled=false": the desktop's settings switched it off
};

State read(const QString& path);
// The path of the first entry in `dir` (by file name, `skipName` left out) whose "Exec=" starts
// `program`; empty when there is none.
QString findStarting(const QString& dir, const QString& program, const QString& skipName);
// The program an "Exec=" value (as written in the file) starts: its first argument, with the
// string escapes and the quoting resolved.
QString execProgram(const QString& execValue);

} // namespace quillmer::AutostartEntry
