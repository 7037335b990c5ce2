#pragma once

#include <QString>

// Where the system mounts its file systems, read from the kernel's table of this process's mounts
// (/proc/self/mountinfo). The table lives in kernel memory: reading it never waits for a file
// system, however dead, so it may be read on any thread, the GUI thread included.
namespace quillmer::MountTable {

// The mount point of the file system that holds `path`, found from the path's text alone (made
// absolute against the working directory and cleaned, never touched): the longest mount point
// that is the path or one of its parents. A symbolic link on the way is not followed, so a path
// through a link into another file system names the link's own file system. "/" when the table
// cannot be read.
QString mountPointOf(const QString& path);

// The kernel's id of the file system mounted at `point` now (the one on top, where several are
// stacked there); -1 when none is, or the table cannot be read. A file system mounted anew at a
// point, after the old one was detached, has another id.
qint64 idOf(const QString& point);

} // namespace quillmer::MountTable
