#include "ui/main/addSyncFolderSheet.h"

#include "app/appModel.h"
#include "app/folderTargetChoice.h"
#include "model/syncContentCategory.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/main/dramaSeriesBox.h"
#include "ui/main/folderSheetStyle.h"

#include <QLabel>
#include <QPointer>

namespace quillmer {

namespace Style = FolderSheetStyle;

AddSyncFolderSheet::AddSyncFolderSheet(AppModel& app, QWidget* parent)
    : FolderTargetSheet(app, QStringLiteral("添加同步文件夹"), QStringLiteral("选择本地文件夹…"), true, parent)
{
    setObjectName(QStringLiteral("addSyncFolderSheet"));
    auto* description = new QLabel(
        QStringLiteral("请选择节点与落盘目录。分类（category）由管理员在「Mac 同步账号」里配置；改完后请在本机点"
                       "「刷新配置」同步下来。本机不能手改分类。"),
        this);
    Style::style(*description, TypeScale::callout(font()), UiTone::secondary, true);
    description->setContentsMargins(16, 0, 16, 8);
    setIntro(description);
    refresh();
}

void AddSyncFolderSheet::setFolderChooser(FolderChooser chooser)
{
    m_chooser = std::move(chooser);
}

QString AddSyncFolderSheet::panelMessage(const SyncTargetInfo& target, bool isDramaSeries)
{
    QString message = QStringLiteral("将同步到 ") + target.displayName() + QStringLiteral(" · ")
        + target.incoming_rel_path.value_or(QString()) + QStringLiteral(" · ")
        + SyncContentCategory::displayLabel(target.category);
    if (isDramaSeries)
        message += QStringLiteral(" · 短剧合集");
    return message;
}

void AddSyncFolderSheet::applyLoaded(const QList<SyncTargetInfo>& unique)
{
    // A default target replaces a choice made before the load.
    if (const std::optional<QString> key = FolderTargetChoice::preselectedKey(unique))
        setSelectedKey(key);
}

bool AddSyncFolderSheet::primaryEnabled() const
{
    const std::optional<SyncTargetInfo> target = selected();
    return !m_adding && target && FolderTargetChoice::isSelectable(*target);
}

std::optional<FolderTargetSheet::Notice> AddSyncFolderSheet::notice() const
{
    // The chooser has no message line of its own on this desktop: the sheet shows it.
    const std::optional<SyncTargetInfo> target = selected();
    if (!target || isLoading())
        return std::nullopt;
    return Notice{panelMessage(*target, seriesBox().isDramaSeries()), false};
}

void AddSyncFolderSheet::primaryClicked()
{
    const std::optional<SyncTargetInfo> target = selected();
    if (!target) {
        setErrorText(QStringLiteral("请先选择目标"));
        return;
    }
    const bool isDramaSeries = seriesBox().isDramaSeries();
    const FolderChooserRequest request{QStringLiteral("添加"), panelMessage(*target, isDramaSeries)};
    // The chooser answers later; the sheet may be gone by then (signing out removes it).
    const QPointer<AddSyncFolderSheet> self(this);
    m_chooser(this, request, [self, target = *target, isDramaSeries](const std::optional<QString>& path) {
        if (self && path)
            self->addChosen(*path, target, isDramaSeries);
    });
}

QCoro::Task<> AddSyncFolderSheet::addChosen(QString path, SyncTargetInfo target, bool isDramaSeries)
{
    // The model looks at the path off the window's thread; meanwhile the button is off, so one
    // choice adds one folder. The sheet may be gone by the answer (signing out removes it).
    const QPointer<AddSyncFolderSheet> self(this);
    m_adding = true;
    refresh();
    // The title goes as typed; the model keeps it only for a series and only when not blank.
    std::optional<SyncTargetInfo> bound = target;
    std::optional<QString> title = seriesBox().title();
    const std::optional<QUuid> id = co_await m_app.addFolder(path, bound, isDramaSeries, title);
    if (!self)
        co_return;
    m_adding = false;
    refresh();
    if (id)
        emit added(*id);
    accept();
}

} // namespace quillmer
