#pragma once

// How GoogleTest prints Qt's text types in a failure: as text, not as the bytes of the object.
// Every target that links the test support includes this first, so no test needs to.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <ostream>

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Printable ASCII as it is, anything else as \xNN; long arrays are cut after 256 bytes.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    constexpr qsizetype shown = 256;
    static const char hex[] = "0123456789abcdef";
    *os << '"';
    for (qsizetype i = 0; i < std::min(bytes.size(), shown); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            *os << char(c);
        } else {
            *os << "\\x" << hex[c >> 4] << hex[c & 15];
        }
    }
    *os << '"';
    if (bytes.size() > shown)
        *os << "… (" << bytes.size() << " bytes)";
}

QT_END_NAMESPACE
