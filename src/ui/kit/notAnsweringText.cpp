#include "ui/kit/notAnsweringText.h"

namespace quillmer::NotAnsweringText {

QString file()
{
    return QStringLiteral("文件没有响应");
}

QString fileDetail()
{
    return QStringLiteral("文件所在的磁盘或网络位置暂时没有响应，请稍后再试");
}

QString entry()
{
    return QStringLiteral("没有响应");
}

QString folder()
{
    return QStringLiteral("文件夹没有响应（所在的磁盘或网络位置暂时没有响应，请稍后再试）");
}

} // namespace quillmer::NotAnsweringText
