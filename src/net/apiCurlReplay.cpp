/*
 * Builds the curl line word by word: method and address, then the headers sorted by name, then the
 * body or a placeholder for it. Secrets are masked on the plain values first and the result is
 * quoted for the shell afterwards, so the masks never have to deal with quoting. The Authorization
 * header goes through redactBearer and a JSON body through redactJSON; both shorten long values
 * with headTail, which counts grapheme clusters rather than UTF-16 units.
 */
#include "net/apiCurlReplay.h"

#include "base/text.h"
#include "base/utf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quillmer::ApiCurlReplay {
namespace {

// Counted in bytes of the raw body and inclusive: 4095 bytes of text are shown, 4096 are not. JSON
// bodies are not held to it.
constexpr qsizetype kInlineBodyLimit = 4095;
const QString kEllipsis = QStringLiteral("\u2026");

bool isBareChar(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        // "&" is left out on purpose: bare, it would end the curl command in a shell and run
        // the rest of an address's query as a command of its own.
        return c < 0x80 && QByteArrayView("-_./:=%@?").contains(char(c));
    }
}

// The last `count` grapheme clusters.
QString graphemeSuffix(const QString& s, qsizetype count)
{
    const qsizetype total = text::graphemeCount(s);
    if (count >= total)
        return s;
    // The prefix serves only to measure where the last clusters begin, so the cut never falls
    // inside a surrogate pair or a combined character.
    return s.mid(text::graphemePrefix(s, total - count).size());
}

// First and last `n` characters around an ellipsis.
QString headTail(const QString& s, qsizetype head, qsizetype tail)
{
    return text::graphemePrefix(s, head) + kEllipsis + graphemeSuffix(s, tail);
}

// Passwords and one-time codes are short and guessable: any part of one helps an attacker, so
// they show nothing. Tokens are long and random; their ends tell two of them apart.
bool isLowEntropySecret(const QString& key)
{
    return key == u"password" || key == u"code";
}

QString maskSecret(const QString& key, const QJsonValue& value)
{
    // A number, object or array under a masked name is hidden whole, so nothing inside it is
    // visited.
    if (!value.isString() || isLowEntropySecret(key))
        return QStringLiteral("***");
    const QString s = value.toString();
    // Four characters from each end of an 8-character value would show all of it; from 9 on at
    // least one stays hidden.
    if (text::graphemeCount(s) < 9)
        return QStringLiteral("***");
    return headTail(s, 4, 4);
}

// Compact JSON with sorted member names and "/" written as "\/".
QString compactJson(const QJsonDocument& document)
{
    QString json = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    // In JSON a slash occurs only inside strings, where "\/" is a legal escape, so replacing it
    // across the whole text keeps the meaning.
    json.replace(u'/', QStringLiteral("\\/"));
    return json;
}

} // namespace

QString shellQuote(const QString& word)
{
    // Without the quotes an empty word would vanish from the command and shift the arguments after
    // it.
    if (word.isEmpty())
        return QStringLiteral("''");
    // Whole code points are needed here: a letter beyond the 16-bit range would otherwise be
    // judged as two surrogates, which are not letters.
    const QList<uint> scalars = word.toUcs4();
    if (std::all_of(scalars.begin(), scalars.end(), [](uint c) { return isBareChar(c); }))
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each one closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString redactBearer(const QString& value)
{
    const QString t = text::trimmedSpacesAndTabs(value);
    const QString lower = t.toLower();
    if (lower == u"bearer" || lower.startsWith(QStringLiteral("bearer "))) {
        // 7 is the length of "bearer "; the trimmed value may be the bare 6-letter word, hence the
        // minimum.
        const QString rest = text::trimmedSpacesAndTabs(t.mid(std::min<qsizetype>(7, t.size())));
        const qsizetype n = text::graphemeCount(rest);
        if (n == 0)
            return QStringLiteral("Bearer $TOKEN");
        if (n <= 12)
            return QStringLiteral("Bearer ") + headTail(rest, 2, 2);
        return QStringLiteral("Bearer ") + headTail(rest, 8, 6);
    }
    if (text::graphemeCount(t) < 9)
        return QStringLiteral("***");
    return headTail(t, 4, 4);
}

// Rebuilds the value recursively. Names match exactly, including case, and a matching member is
// masked without descending into it; array elements have no name and are only searched for members
// further down.
QJsonValue redactJSON(const QJsonValue& value, const QSet<QString>& keys)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (keys.contains(it.key()))
                out.insert(it.key(), maskSecret(it.key(), it.value()));
            else
                out.insert(it.key(), redactJSON(it.value(), keys));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(redactJSON(element, keys));
        return out;
    }
    return value;
}

QString command(const HttpRequest& request, std::optional<qint64> binaryBodyBytes,
                const QSet<QString>& jsonBodyRedactKeys)
{
    // A password written into the address is a secret like the bearer token.
    QUrl shown = request.url;
    // Set only when a password is present, as setting one on other addresses would add it to them.
    if (!shown.password().isEmpty())
        shown.setPassword(QStringLiteral("***"));
    const QString url = shown.isEmpty() ? QString() : shown.toString(QUrl::FullyEncoded);
    if (url.isEmpty())
        return QStringLiteral("curl # missing url");
    const QString method = request.method.isEmpty() ? QStringLiteral("GET")
                                                    : QString::fromUtf8(request.method).toUpper();

    QStringList words{QStringLiteral("curl"), QStringLiteral("-skS"), QStringLiteral("-X"), method, shellQuote(url)};

    auto headers = request.headers;
    // Works on a copy, so the request keeps its order. The stable sort leaves headers with the
    // same name in the order they were set.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : headers) {
        // HTTP header names ignore case, so "authorization" has to be masked as well.
        const bool authorization = name.compare(QStringLiteral("Authorization"), Qt::CaseInsensitive) == 0;
        words << QStringLiteral("-H")
              << shellQuote(name + QStringLiteral(": ") + (authorization ? redactBearer(value) : value));
    }

    const QByteArray& body = request.body;
    // A given size takes precedence, and the body itself is then not looked at. The "#" starts a
    // shell comment, so these words have to stay last on the line.
    if (binaryBodyBytes) {
        words << QStringLiteral("--data-binary") << QStringLiteral("@chunk.bin")
              << QStringLiteral("# body=%1 bytes; 将 chunk.bin 换成实际分片文件").arg(*binaryBodyBytes);
    } else if (!body.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        // Only objects and arrays are rewritten here, since only they can hold members to mask.
        if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray())) {
            const QJsonValue masked = redactJSON(
                document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()), jsonBodyRedactKeys);
            const QJsonDocument rewritten = masked.isObject() ? QJsonDocument(masked.toObject())
                                                              : QJsonDocument(masked.toArray());
            words << QStringLiteral("-H") << shellQuote(QStringLiteral("Content-Type: application/json"))
                  << QStringLiteral("--data-raw") << shellQuote(compactJson(rewritten));
        } else if (auto textBody = utf8::decodeStrict(body); textBody && body.size() <= kInlineBodyLimit) {
            words << QStringLiteral("--data-raw") << shellQuote(*textBody);
        } else {
            // Reached by bodies that are not valid UTF-8 or exceed the inline limit; only their
            // size is shown.
            words << QStringLiteral("--data-binary") << QStringLiteral("@body.bin")
                  << QStringLiteral("# body=%1 bytes").arg(body.size());
        }
    }
    return words.join(u' ');
}

QString paramsLine(const QList<std::pair<QString, QString>>& pairs)
{
    QStringList pieces;
    pieces.reserve(pairs.size());
    for (const auto& [key, value] : pairs)
        pieces << key + u'=' + value;
    return pieces.join(u' ');
}

const QSet<QString>& defaultRedactKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QSet<QString> keys{QStringLiteral("password"), QStringLiteral("access_token"),
                                    QStringLiteral("token")};
    return keys;
}

} // namespace quillmer::ApiCurlReplay
