#pragma once

#include <QString>

namespace quillmer {

// The text without any "/" at either end ("//a/b//" → "a/b").
inline QString trimmedSlashes(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == u'/')
        ++begin;
    while (end > begin && s[end - 1] == u'/')
        --end;
    return s.mid(begin, end - begin);
}

} // namespace quillmer
