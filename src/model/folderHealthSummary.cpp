/*
 * Picks one title for a folder by testing its counts in order of precedence; the first match wins.
 */
#include "model/folderHealthSummary.h"

using namespace Qt::StringLiterals;

namespace quillmer {

QString FolderHealthSummary::statusTitle() const
{
    if (accessError)
        return u"无法访问"_s;
    if (uploading > 0)
        return u"上传中"_s;
    if (failed > 0)
        return u"有失败"_s;
    if (coverFailed > 0)
        return u"封面异常"_s;
    // With 2 paused and 1 waiting this fails, and the folder shows as queued.
    if (paused >= 1 && waiting == 0 && uploading == 0)
        return u"已暂停"_s;
    if (waiting > 0 || coverPending > 0)
        return u"排队中"_s;
    if (done >= 1 && done == total)
        return u"全部完成"_s;
    if (total != 0)
        return u"空闲"_s;
    return u"暂无任务"_s;
}

} // namespace quillmer
