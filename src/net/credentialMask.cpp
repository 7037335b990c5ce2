#include "net/credentialMask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace quillmer::CredentialMask {

namespace {

bool isSecretName(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("access_token"), QStringLiteral("token"),
                                     QStringLiteral("ticket"),       QStringLiteral("mfa_pending_token"),
                                     QStringLiteral("otpauth_uri"),  QStringLiteral("password")};
    return names.contains(name);
}

// The JSON string whose opening quote is at `open`: `end` is the index just past its closing
// quote, or the text's size when the excerpt ends inside it (`closed` is then false).
struct StringSpan {
    qsizetype end;
    bool closed;
};

StringSpan stringSpan(const QString& text, qsizetype open)
{
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'"')
            return {i + 1, true};
    }
    return {text.size(), false};
}

// The string a whole JSON string literal (quotes included) stands for; none when it is not one.
std::optional<QString> decodedString(QStringView literal)
{
    const QByteArray array = QByteArray("[") + literal.toUtf8() + QByteArray("]");
    const QJsonDocument document = QJsonDocument::fromJson(array);
    if (!document.isArray() || document.array().size() != 1 || !document.array().at(0).isString())
        return std::nullopt;
    return document.array().at(0).toString();
}

qsizetype skipSpace(const QString& text, qsizetype at)
{
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n' || text[at] == u'\r'))
        ++at;
    return at;
}

} // namespace

QString masked(const QString& excerpt)
{
    QString out;
    out.reserve(excerpt.size());
    qsizetype at = 0;
    while (at < excerpt.size()) {
        const qsizetype open = excerpt.indexOf(u'"', at);
        if (open < 0) {
            out += QStringView(excerpt).mid(at);
            break;
        }
        const StringSpan name = stringSpan(excerpt, open);
        out += QStringView(excerpt).mid(at, name.end - at);
        at = name.end;
        // A string followed by a colon is a member name; a string after it is its value.
        const qsizetype colon = skipSpace(excerpt, name.end);
        if (!name.closed || colon >= excerpt.size() || excerpt[colon] != u':')
            continue;
        const qsizetype value = skipSpace(excerpt, colon + 1);
        if (value >= excerpt.size() || excerpt[value] != u'"')
            continue;
        const std::optional<QString> decoded = decodedString(QStringView(excerpt).mid(open, name.end - open));
        if (!decoded || !isSecretName(*decoded))
            continue;
        const StringSpan secret = stringSpan(excerpt, value);
        out += QStringView(excerpt).mid(name.end, value + 1 - name.end);
        out += QStringLiteral("***");
        if (secret.closed)
            out += u'"';
        at = secret.end;
    }
    return out;
}

} // namespace quillmer::CredentialMask
