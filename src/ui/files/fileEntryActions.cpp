/*
 * Decides which actions an entry gets and what each is called. menu and rowButtons depend only on
 * the entry and the Offer: both derive the same directory and video flags, then append actions in
 * display order, so the order of the << lines is the order on screen. Titles are looked up
 * separately in menuTitle, which buttonTitle falls back on.
 */
#include "ui/files/fileEntryActions.h"

namespace quillmer::FileEntryActions {

QList<std::optional<Action>> menu(const LocalFileEntry& entry, const Offer& offer)
{
    const bool directory = entry.isDirectory;
    const bool video = !directory && entry.kind == LocalFileEntry::Kind::video;
    QList<std::optional<Action>> items;
    if (directory)
        items << Action::toggleExpand << Action::enterFolder;
    if (video && offer.consumerPreview)
        items << Action::consumerPreview;
    if (!directory)
        items << Action::quickPreview << Action::openWithDefault;
    // A video with hasFolder and consumerPreview set yields eleven items: three that open it,
    // reveal, a divider, three video actions, rename, a divider and trash. Without hasFolder the
    // middle group is empty and rename follows the first divider directly.
    items << Action::reveal << std::nullopt;
    if (offer.hasFolder && video)
        items << Action::enqueueVideo << Action::forceVideo << Action::recheckAsset;
    if (offer.hasFolder && directory)
        items << Action::enqueueFolder << Action::forceFolder;
    items << Action::rename << std::nullopt << Action::trash;
    return items;
}

QString menuTitle(Action action)
{
    switch (action) {
    case Action::toggleExpand:
        return QStringLiteral("展开 / 收起");
    case Action::enterFolder:
        return QStringLiteral("进入此文件夹");
    case Action::consumerPreview:
        return QStringLiteral("C端形态预览");
    case Action::quickPreview:
        return QStringLiteral("快速预览");
    case Action::openWithDefault:
        return QStringLiteral("用默认应用打开");
    case Action::reveal:
        return QStringLiteral("在文件管理器中显示");
    case Action::enqueueVideo:
        return QStringLiteral("加入上传队列");
    case Action::forceVideo:
        return QStringLiteral("强制重传");
    case Action::recheckAsset:
        return QStringLiteral("重新对账中央");
    case Action::enqueueFolder:
        return QStringLiteral("上传此文件夹内视频");
    case Action::forceFolder:
        return QStringLiteral("强制重传此文件夹");
    case Action::rename:
        return QStringLiteral("重命名…");
    case Action::trash:
        return QStringLiteral("移到回收站");
    // The switch has no default, so a compiler with switch warnings on can point out a new Action
    // that has no title.
    case Action::moreActions:
        break;
    }
    return QStringLiteral("更多操作");
}

QList<Action> rowButtons(const LocalFileEntry& entry, const Offer& offer)
{
    const bool directory = entry.isDirectory;
    const bool video = !directory && entry.kind == LocalFileEntry::Kind::video;
    QList<Action> buttons;
    if (offer.hasFolder && video) {
        // Unlike in the menu, the consumer preview needs hasFolder here too. With both flags set a
        // video gets six buttons, the count FileTreeColumns::kActions makes room for; a folder
        // gets at most four and other files three.
        if (offer.consumerPreview)
            buttons << Action::consumerPreview;
        buttons << Action::enqueueVideo << Action::forceVideo;
    }
    if (offer.hasFolder && directory)
        buttons << Action::forceFolder;
    buttons << (directory ? Action::enterFolder : Action::quickPreview);
    buttons << Action::reveal << Action::moreActions;
    return buttons;
}

QString buttonTitle(Action action)
{
    switch (action) {
    case Action::quickPreview:
        return QStringLiteral("预览");
    case Action::forceFolder:
        return QStringLiteral("强制重传此文件夹内全部视频");
    default:
        break;
    }
    return menuTitle(action);
}

} // namespace quillmer::FileEntryActions
