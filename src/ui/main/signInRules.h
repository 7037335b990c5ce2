#pragma once

#include <QString>

namespace quillmer {

// The enable rules and fixed texts of the sign-in screen.
namespace SignInRules {

// User name and password not empty (as typed: one space counts), the base URL not blank, and no
// model work under way.
bool signInEnabled(const QString& username, const QString& password, const QString& apiURLDraft, bool busy);
// At least six characters as a reader counts them once the code is trimmed, and not busy. No
// upper bound and no digit check: the control plane judges the code.
bool confirmEnabled(const QString& code, bool busy);
// "媒体目录同步 · v<version>", "?" standing for an unknown version.
QString versionCaption(const QString& version);
// What the hint line says after an import.
QString importHint(const QString& username, const QString& apiBaseURL);
// The help line under the form, ending with the host of the download site.
QString helpLine(const QString& downloadHost);

inline const QString copiedHint = QStringLiteral("已复制，可粘贴到 Authenticator / 浏览器打开");
inline const QString confirmingText = QStringLiteral("验证中…");

} // namespace SignInRules

} // namespace quillmer
