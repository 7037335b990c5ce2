/*
 * Builds the ssh destination rsync writes to and refuses parts that could be misread on a command
 * line. fromNode takes the endpoint apart with QUrl, fills in the defaults, then checks user,
 * host, port and path in that order and stops at the first refusal. rsyncTarget joins the accepted
 * parts but leaves out the port, so its caller must take that from the struct.
 */
#include "upload/sftpDestination.h"

#include <QUrl>

namespace quillmer {

namespace {

const QString defaultUser = QStringLiteral("vezerore");
constexpr int defaultPort = 22;

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isSafeUser(const QString& user)
{
    if (user.isEmpty() || user.startsWith(u'-'))
        return false;
    for (const QChar c : user) {
        if (!isAsciiAlnum(c) && c != u'.' && c != u'_' && c != u'-')
            return false;
    }
    return true;
}

bool isSafeHost(const QString& host)
{
    if (host.isEmpty() || host.startsWith(u'-'))
        return false;
    for (const QChar c : host) {
        // The colon is let through for IPv6 literals, which rsyncTarget puts in brackets.
        if (!isAsciiAlnum(c) && c != u'.' && c != u'-' && c != u'_' && c != u':')
            return false;
    }
    return true;
}

// Characters a POSIX shell splits on, expands or treats as syntax.
bool isShellSpecial(QChar c)
{
    static const QString special = QStringLiteral("|&;<>()$`\\\"'*?[]{}#~!");
    return c.isSpace() || c.category() == QChar::Other_Control || special.contains(c);
}

bool isSafeRemotePath(const QString& path)
{
    if (path.startsWith(u'-'))
        return false;
    for (const QChar c : path) {
        if (isShellSpecial(c))
            return false;
    }
    return true;
}

} // namespace

QString SftpDestination::rsyncTarget() const
{
    // Without brackets the first colon of an IPv6 address would end the host part: user a, host
    // ::1 and path /in/f give a@[::1]:/in/f.
    const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
    return user + u'@' + hostPart + u':' + remotePath;
}

ParsedSftpDestination SftpDestination::fromNode(const QString& endpoint, const QString& remotePath)
{
    const QUrl url(endpoint.trimmed());
    // EncodeUnicode returns an international host name in its ASCII form, so it can pass the
    // ASCII-only check below.
    const QString host = url.host(QUrl::EncodeUnicode);
    if (!url.isValid() || host.isEmpty() || remotePath.isEmpty())
        return {};

    SftpDestination destination;
    destination.user = url.userName(QUrl::FullyDecoded);
    if (destination.user.isEmpty())
        destination.user = defaultUser;
    destination.host = host;
    destination.port = url.port(defaultPort);
    destination.remotePath = remotePath;

    if (!isSafeUser(destination.user))
        return {std::nullopt, QStringLiteral("节点给出的 SSH 用户名不安全：") + destination.user};
    if (!isSafeHost(destination.host))
        return {std::nullopt, QStringLiteral("节点给出的 SSH 主机名不安全：") + destination.host};
    // QUrl accepts port 0 and rejects numbers above 65535, so only the lower bound needs a check
    // here.
    if (destination.port < 1)
        return {std::nullopt, QStringLiteral("节点给出的 SSH 端口无效：") + QString::number(destination.port)};
    if (!isSafeRemotePath(destination.remotePath))
        return {std::nullopt, QStringLiteral("节点给出的暂存路径含空白或 shell 特殊字符：") + destination.remotePath};
    return {destination, {}};
}

} // namespace quillmer
