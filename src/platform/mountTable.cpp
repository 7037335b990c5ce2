#include "platform/mountTable.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>

namespace quillmer::MountTable {
namespace {

// A mount point as the table writes it: space, tab, newline and backslash as three octal digits.
QString unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QFile::decodeName(out);
}

// The mount points, read again whenever the kernel says the table changed: the file reports a
// change as an exceptional condition to poll().
struct Table {
    std::mutex lock;
    int fd = -1;
    bool read = false;
    QStringList points;
    // The kernel's id of each mount, beside its point: a file system mounted anew at the same
    // point gets a new one.
    QList<qint64> ids;

    void refresh()
    {
        if (fd < 0)
            fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        pollfd changed{fd, POLLPRI, 0};
        if (read && ::poll(&changed, 1, 0) == 0)
            return;
        QByteArray text;
        char buffer[16384];
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, n);
        }
        points.clear();
        ids.clear();
        for (const QByteArray& line : text.split('\n')) {
            // "id parent major:minor root mount-point options ..."
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4) {
                points.append(unescaped(fields[4]));
                ids.append(fields[0].toLongLong());
            }
        }
        read = true;
    }
};

Table& table()
{
    static auto* t = new Table;
    return *t;
}

bool isAtOrBelow(const QString& path, const QString& point)
{
    if (point == u"/")
        return true;
    return path == point || (path.startsWith(point) && path[point.size()] == u'/');
}

} // namespace

QString mountPointOf(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
    Table& t = table();
    const std::lock_guard guard(t.lock);
    t.refresh();
    QString best = QStringLiteral("/");
    for (const QString& point : std::as_const(t.points)) {
        if (point.size() > best.size() && isAtOrBelow(absolute, point))
            best = point;
    }
    return best;
}

qint64 idOf(const QString& point)
{
    Table& t = table();
    const std::lock_guard guard(t.lock);
    t.refresh();
    // Mounts stacked on one point are listed in the order made: the last one is the one seen.
    for (qsizetype i = t.points.size() - 1; i >= 0; --i) {
        if (t.points[i] == point)
            return t.ids[i];
    }
    return -1;
}

} // namespace quillmer::MountTable
