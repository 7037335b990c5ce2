/*
 * Pure functions that decide when the sign-in buttons are enabled and put together the screen's
 * texts; they keep no state, so callers ask again after each change.
 */
#include "ui/main/signInRules.h"

#include "base/text.h"

#include <QTextBoundaryFinder>

namespace quillmer::SignInRules {

namespace {

// Grapheme clusters: "é" written as e and a combining accent is one character to a reader.
int perceivedLength(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

bool signInEnabled(const QString& username, const QString& password, const QString& apiURLDraft, bool busy)
{
    return !username.isEmpty() && !password.isEmpty() && !text::trimmed(apiURLDraft).isEmpty() && !busy;
}

bool confirmEnabled(const QString& code, bool busy)
{
    // Inner spaces count: " 123 45 " is trimmed to "123 45", which has six characters and passes.
    return perceivedLength(text::trimmed(code)) >= 6 && !busy;
}

QString versionCaption(const QString& version)
{
    return QStringLiteral("媒体目录同步 · v") + (version.isEmpty() ? QStringLiteral("?") : version);
}

QString importHint(const QString& username, const QString& apiBaseURL)
{
    return QStringLiteral("已导入 ") + username + QStringLiteral(" @ ") + apiBaseURL + QStringLiteral("，可直接登录");
}

QString helpLine(const QString& downloadHost)
{
    return QStringLiteral("软件不内置 API。请手填，或导入配置（含账号与 API）。下载：") + downloadHost;
}

} // namespace quillmer::SignInRules
