#pragma once

#include "net/httpRequest.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// Renders a request as a one-line curl command and a compact parameter line for the task log,
// keeping secrets out: the Authorization value is shortened, chosen JSON members are masked,
// and raw bodies are replaced by a placeholder file and their size.
namespace quillmer::ApiCurlReplay {

// The curl line. `binaryBodyBytes` is the size of a raw body that must not be shown (absent
// when the body may be shown); `jsonBodyRedactKeys` are the JSON member names to mask.
QString command(const HttpRequest& request, std::optional<qint64> binaryBodyBytes,
                const QSet<QString>& jsonBodyRedactKeys);

// Each pair as key=value, joined by single spaces, nothing escaped.
QString paramsLine(const QList<std::pair<QString, QString>>& pairs);

// The masked form of an Authorization value.
QString redactBearer(const QString& value);

// The value with every member named in `keys` masked, at any depth: "password" and "code" as
// "***" whatever their length, other string values of 9 characters or more as their first and
// last 4 around "…", shorter ones and other kinds as "***".
QJsonValue redactJSON(const QJsonValue& value, const QSet<QString>& keys);

// One word quoted for a POSIX shell; words of letters, digits and -_./:=%@? stay bare.
QString shellQuote(const QString& word);

// The JSON members the control-plane client always masks: password, access_token, token.
const QSet<QString>& defaultRedactKeys();

} // namespace quillmer::ApiCurlReplay
