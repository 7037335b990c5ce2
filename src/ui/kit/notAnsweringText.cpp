/*
 * Builds the fixed texts for a file or folder that does not answer; the longer two embed
 * FileError's reason mid-sentence, so its wording must fit both.
 */
#include "ui/kit/notAnsweringText.h"

#include "platform/fileError.h"

namespace quillmer::NotAnsweringText {

QString file()
{
    return QStringLiteral("文件没有响应");
}

QString fileDetail()
{
    return QStringLiteral("文件") + FileError::notAnsweringReason() + QStringLiteral("，请稍后再试");
}

QString entry()
{
    return QStringLiteral("没有响应");
}

QString folder()
{
    return QStringLiteral("文件夹没有响应（") + FileError::notAnsweringReason() + QStringLiteral("，请稍后再试）");
}

} // namespace quillmer::NotAnsweringText
