/*
 * Builds the one message shown when settings cannot be saved, worded by whether the file could not
 * be read or could not be written.
 */
#include "app/settingsSaveNotice.h"

namespace quillmer::SettingsSaveNotice {

QString text(const Defaults::SaveTrouble& trouble)
{
    // An empty reason drops the brackets too, so the sentence never shows an empty pair.
    const QString reason = trouble.reason.isEmpty() ? QString() : QString(u'（' + trouble.reason + u'）');
    const QString what = trouble.unreadable
        ? QString(QStringLiteral("无法读取设置文件 ") + trouble.path + reason
                  + QStringLiteral("，为免覆盖其中的内容，暂不写入。"))
        : QString(QStringLiteral("无法写入设置文件 ") + trouble.path + reason + QStringLiteral("。"));
    return QStringLiteral("设置无法保存：") + what
        + QStringLiteral("之后的更改只保存在内存中，客户端会定时重试，文件恢复可用后自动保存；"
                         "在此之前退出，这些更改会丢失。");
}

} // namespace quillmer::SettingsSaveNotice
