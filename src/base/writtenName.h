#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

namespace quillmer {

// A value of the user's names that the client wrote itself into a request or a log line: a
// request's body field, header or parameter, or a message's argument. A log row keeps them, so
// that privacy mode masks exactly these values, whatever names its task has later.
struct WrittenName {
    // How privacy mode shows the value.
    enum class Kind {
        // A file's name: the bullets, keeping its extension.
        file,
        // A folder's name or a title: the bullets alone, since a dot in it is the user's.
        folder,
        // A file's path: every directory as the bullets, the file keeping its extension.
        filePath,
        // A folder's path: every component as the bullets.
        folderPath,
    };

    // The JSON member, header or parameter the value was written as; empty for a message's
    // argument, which stands anywhere in the message.
    QString field;
    QString value;
    Kind kind = Kind::file;

    static WrittenName decode(const json::Reader& r);
    QJsonObject encode() const;
    bool operator==(const WrittenName&) const = default;
};

} // namespace quillmer
