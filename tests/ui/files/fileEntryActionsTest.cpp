// What the menu and the row buttons offer per kind of entry, and the row texts.
#include "ui/files/fileEntryActions.h"
#include "ui/files/fileBrowserText.h"

#include <gtest/gtest.h>

namespace quillmer {
namespace {

using FileEntryActions::Action;
using Kind = LocalFileEntry::Kind;

// Checks what each kind of entry offers, and in what order, by building bare entries and comparing
// whole lists of titles. entry makes the input; menuTitles and buttonTitles ask FileEntryActions
// for the actions and map each one to its label, so a missing, extra or moved action fails the
// comparison. The last test feeds boundary values straight to the text functions for sizes,
// progress and badges.
LocalFileEntry entry(Kind kind)
{
    LocalFileEntry e;
    e.name = QStringLiteral("x");
    e.path = QStringLiteral("/m/x");
    e.isDirectory = kind == Kind::folder;
    e.kind = kind;
    return e;
}

QStringList menuTitles(const LocalFileEntry& e, FileEntryActions::Offer offer)
{
    QStringList out;
    // An empty optional stands for a separator; it becomes a dash, so the places of the separators
    // are compared too.
    for (const std::optional<Action>& a : FileEntryActions::menu(e, offer))
        out.append(a ? FileEntryActions::menuTitle(*a) : QStringLiteral("—"));
    return out;
}

QStringList buttonTitles(const LocalFileEntry& e, FileEntryActions::Offer offer)
{
    QStringList out;
    for (Action a : FileEntryActions::rowButtons(e, offer))
        out.append(FileEntryActions::buttonTitle(a));
    return out;
}

TEST(FileEntryActions, MenuByKindAndFolder)
{
    const FileEntryActions::Offer withFolder{true, true};
    const FileEntryActions::Offer noFolder{false, true};
    EXPECT_EQ(menuTitles(entry(Kind::folder), withFolder),
              (QStringList{"展开 / 收起", "进入此文件夹", "在文件管理器中显示", "—", "上传此文件夹内视频",
                           "强制重传此文件夹", "重命名…", "—", "移到回收站"}));
    EXPECT_EQ(menuTitles(entry(Kind::video), withFolder),
              (QStringList{"C端形态预览", "快速预览", "用默认应用打开", "在文件管理器中显示", "—", "加入上传队列",
                           "强制重传", "重新对账中央", "重命名…", "—", "移到回收站"}));
    // Without a folder the three upload actions go, but both separators stay, as the rename item
    // still fills the group between them.
    EXPECT_EQ(menuTitles(entry(Kind::video), noFolder),
              (QStringList{"C端形态预览", "快速预览", "用默认应用打开", "在文件管理器中显示", "—", "重命名…", "—",
                           "移到回收站"}));
    for (Kind k : {Kind::image, Kind::other})
        EXPECT_EQ(menuTitles(entry(k), withFolder),
                  (QStringList{"快速预览", "用默认应用打开", "在文件管理器中显示", "—", "重命名…", "—", "移到回收站"}));
    // Without the consumer preview sheet its item is absent.
    EXPECT_FALSE(menuTitles(entry(Kind::video), {true, false}).contains("C端形态预览"));
}

TEST(FileEntryActions, RowButtonsByKindAndFolder)
{
    const FileEntryActions::Offer withFolder{true, true};
    EXPECT_EQ(buttonTitles(entry(Kind::video), withFolder),
              (QStringList{"C端形态预览", "加入上传队列", "强制重传", "预览", "在文件管理器中显示", "更多操作"}));
    EXPECT_EQ(buttonTitles(entry(Kind::folder), withFolder),
              (QStringList{"强制重传此文件夹内全部视频", "进入此文件夹", "在文件管理器中显示", "更多操作"}));
    EXPECT_EQ(buttonTitles(entry(Kind::image), withFolder), (QStringList{"预览", "在文件管理器中显示", "更多操作"}));
    // The menu keeps the consumer preview for this same offer, while the row drops it along with
    // the upload buttons, leaving what an image gets.
    EXPECT_EQ(buttonTitles(entry(Kind::video), {false, true}), (QStringList{"预览", "在文件管理器中显示", "更多操作"}));
    EXPECT_EQ(buttonTitles(entry(Kind::folder), {false, true}),
              (QStringList{"进入此文件夹", "在文件管理器中显示", "更多操作"}));
}

TEST(FileBrowserText, SizesInDecimalUnitsAndCells)
{
    // Precision grows with the unit: 3.46 MB gives 3.5, 1.27 GB keeps two places, and trailing
    // zeros go. The unit takes rounding into account: 999'499 is 999 KB, but 999'500 would read
    // 1000 KB and so moves up to 1 MB.
    const QList<std::pair<qint64, QString>> sizes{
        {0, "0 字节"},         {999, "999 字节"},          {1000, "1 KB"},
        {532'100, "532 KB"},   {999'499, "999 KB"},        {999'500, "1 MB"},
        {3'460'000, "3.5 MB"}, {1'270'000'000, "1.27 GB"}, {2'000'000'000'000, "2 TB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FileBrowserText::fileSize(bytes), text) << bytes;
    EXPECT_EQ(FileBrowserText::sizeColumn(entry(Kind::folder)), QStringLiteral("—"));
    EXPECT_EQ(FileBrowserText::modifiedColumn(std::nullopt), QStringLiteral("—"));

    SyncTask t;
    // A zero size must give 0, not a division by zero, even with bytes received.
    t.sizeBytes = 0;
    t.receivedBytes = 50;
    EXPECT_EQ(FileBrowserText::progressPercent(t), QStringLiteral("0%"));
    EXPECT_EQ(FileBrowserText::progressFraction(t), 0);
    t.sizeBytes = 100;
    // More received than the size, 2.5 times here, is capped at the whole.
    t.receivedBytes = 250;
    EXPECT_EQ(FileBrowserText::progressPercent(t), QStringLiteral("100%"));
    EXPECT_EQ(FileBrowserText::progressFraction(t), 1);
    // 37.9 percent is cut to 37, not rounded to 38.
    t.receivedBytes = 379;
    t.sizeBytes = 1000;
    EXPECT_EQ(FileBrowserText::progressPercent(t), QStringLiteral("37%"));

    EXPECT_EQ(FileBrowserText::trashMessage(3), QStringLiteral("将删除选中的 3 项（可从回收站恢复）"));
    EXPECT_EQ(FileBrowserText::footerCounts(12, 3), QStringLiteral("12 项 · 已选 3"));
    const QList<std::pair<LocalUploadBadge, QString>> pills{
        {LocalUploadBadge::queued, "待传"}, {LocalUploadBadge::uploading, "上传中"}, {LocalUploadBadge::done, "已传"},
        {LocalUploadBadge::failed, "失败"}, {LocalUploadBadge::ledger, "台账"},
    };
    for (const auto& [badge, text] : pills)
        EXPECT_EQ(FileBrowserText::badgeText(badge), text);
    // No badge means no value at all, not an empty text.
    EXPECT_FALSE(FileBrowserText::badgeText(LocalUploadBadge::none));
}

} // namespace
} // namespace quillmer
