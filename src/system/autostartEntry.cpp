/*
 * Reads desktop entries far enough to tell whether one is switched on and which program it starts.
 * Both questions go through the same small parser, which reduces a file to the keys of its main
 * group. The program is then recovered by undoing the string escapes, the quoting and the doubled
 * percent signs, in that order.
 */
#include "system/autostartEntry.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <optional>

namespace quillmer::AutostartEntry {
namespace {

// The key-value pairs of the "[Desktop Entry]" group; none when the group is missing.
std::optional<QHash<QString, QString>> desktopEntryGroup(const QString& path)
{
    QFile file(path);
    // A file above 64 KiB is treated like one that cannot be opened, so readAll stays bounded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    std::optional<QHash<QString, QString>> group;
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            // A repeated group header keeps the pairs gathered so far, and a key seen again
            // replaces its earlier value. Since the group is created here, `inGroup` being true
            // guarantees that the insert below has a group to write to.
            if (inGroup && !group)
                group.emplace();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || line.startsWith(u'#') || equals <= 0)
            continue;
        group->insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return group;
}

// A desktop-entry string value with its escapes resolved.
QString unescaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out.append(value[i]);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's':
            out.append(u' ');
            break;
        case u'n':
            out.append(u'\n');
            break;
        case u't':
            out.append(u'\t');
            break;
        case u'r':
            out.append(u'\r');
            break;
        default:
            // An unknown escape loses only its backslash, which is also how a doubled backslash
            // becomes a single one.
            out.append(next);
        }
    }
    return out;
}

} // namespace

State read(const QString& path)
{
    const auto group = desktopEntryGroup(path);
    if (!group)
        return State::absent;
    // A missing key yields an empty string, which matches neither word, so an entry without these
    // keys counts as on.
    const bool hidden = group->value(QStringLiteral("Hidden")).compare(u"true", Qt::CaseInsensitive) == 0;
    const bool switchedOff = group->value(QStringLiteral("X-GNOME-Autostart-enabled"))
                                 .compare(u"false", Qt::CaseInsensitive)
        == 0;
    return hidden || switchedOff ? State::off : State::on;
}

QString findStarting(const QString& dir, const QString& program, const QString& skipName)
{
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (name == skipName)
            continue;
        const QString path = QDir(dir).filePath(name);
        const auto group = desktopEntryGroup(path);
        if (group && execProgram(group->value(QStringLiteral("Exec"))) == program)
            return path;
    }
    return {};
}

QString execProgram(const QString& execValue)
{
    // The string escapes must go before the quoting: "/opt/a\\$b" in the file first becomes
    // "/opt/a\$b", and the quote loop then yields /opt/a$b.
    const QString exec = unescaped(execValue).trimmed();
    QString program;
    if (!exec.startsWith(u'"')) {
        program = exec.section(u' ', 0, 0);
    } else {
        // Inside quotes a backslash takes the next character as it is.
        for (qsizetype i = 1; i < exec.size() && exec[i] != u'"'; ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size())
                ++i;
            program.append(exec[i]);
        }
    }
    // A literal percent sign is written doubled in an Exec value, so 5%% names 5%.
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

} // namespace quillmer::AutostartEntry
