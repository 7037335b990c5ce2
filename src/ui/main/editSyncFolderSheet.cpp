/*
 * Edits the target and the series options of one existing folder, which the sheet holds by id and
 * finds again in the model whenever it needs it. applyLoaded() turns the loaded targets into a
 * selection and remembers the key it settled on. savingRebinds() compares the current key with
 * that one, and its answer decides whether the notice appears. primaryClicked() makes the same
 * comparison, applies the binding first and the series options after it, then closes the sheet. If
 * the folder leaves the model in the meantime, its block is hidden and the sheet can no longer be
 * saved.
 */
#include "ui/main/editSyncFolderSheet.h"

#include "app/appModel.h"
#include "app/folderTargetChoice.h"
#include "base/text.h"
#include "ui/kit/privacyRedactedName.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"
#include "ui/main/dramaSeriesBox.h"
#include "ui/main/folderSheetStyle.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmer {

namespace Style = FolderSheetStyle;

EditSyncFolderSheet::EditSyncFolderSheet(AppModel& app, const QUuid& folderId, QWidget* parent)
    : FolderTargetSheet(app, QStringLiteral("编辑同步目标"), QStringLiteral("保存"), false, parent)
    , m_folderId(folderId)
{
    setObjectName(QStringLiteral("editSyncFolderSheet"));
    m_folderBlock = new QWidget(this);
    m_folderBlock->setObjectName(QStringLiteral("folderBlock"));
    auto* block = new QVBoxLayout(m_folderBlock);
    block->setContentsMargins(16, 0, 16, 8);
    block->setSpacing(4);
    // The folder's name and path are the user's: privacy labels, elided in the middle to the
    // block's width (the path on two lines at most), the whole text in the tooltip.
    const PrivacySource& privacy = PrivacySource::of(m_app);
    m_folderName = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::folder, m_folderBlock);
    m_folderName->setObjectName(QStringLiteral("folderName"));
    m_folderName->setFont(TypeScale::headline(font()));
    m_folderName->setElideMode(Qt::ElideMiddle);
    // A minimum of one point lets the layout shrink the label below its text's width, so a long
    // name is elided instead of widening the sheet.
    m_folderName->setMinimumWidth(1);
    block->addWidget(m_folderName);
    m_folderPath = new PrivacyRedactedName(privacy, PrivacyRedactedName::Kind::folderPath, m_folderBlock);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    m_folderPath->setFont(TypeScale::caption(font()));
    m_folderPath->setLineLimit(2);
    m_folderPath->setElideMode(Qt::ElideMiddle);
    m_folderPath->setMinimumWidth(1);
    m_folderPath->setColor(UiTone::secondary(palette()));
    block->addWidget(m_folderPath);
    auto* rule = new QLabel(QStringLiteral("本地目录不可改。换节点/目录可在此选；改分类请到 admin「Mac 同步账号」，"
                                           "再点主界面「刷新配置」同步。"),
                            m_folderBlock);
    Style::style(*rule, TypeScale::caption(font()), UiTone::tertiary, true);
    block->addWidget(rule);
    setIntro(m_folderBlock);

    // An open sheet follows the model: a changed name or path is shown at once, and after a
    // removal primaryEnabled() answers false.
    connect(&m_app, &AppModel::foldersChanged, this, [this] {
        showFolder();
        refresh();
    });
    showFolder();
    refresh();
}

// Returns a copy, so a caller may keep using it while the model changes its list.
std::optional<SyncFolder> EditSyncFolderSheet::folder() const
{
    for (const SyncFolder& f : m_app.folders()) {
        if (f.id == m_folderId)
            return f;
    }
    return std::nullopt;
}

void EditSyncFolderSheet::showFolder()
{
    const std::optional<SyncFolder> f = folder();
    m_folderBlock->setVisible(f.has_value());
    if (!f)
        return;
    m_folderName->setName(f->name);
    m_folderPath->setName(f->pathDisplay);
}

void EditSyncFolderSheet::changeEvent(QEvent* event)
{
    // The path's tone is taken from the palette the sheet stands on, light or dark.
    if (event->type() == QEvent::PaletteChange && m_folderPath)
        m_folderPath->setColor(UiTone::secondary(palette()));
    FolderTargetSheet::changeEvent(event);
}

void EditSyncFolderSheet::applyLoaded(const QList<SyncTargetInfo>& unique)
{
    if (const std::optional<SyncFolder> f = folder()) {
        setSelectedKey(FolderTargetChoice::matchingKey(*f, unique));
        seriesBox().setDramaSeries(f->isDramaSeries);
        seriesBox().setTitle(f->dramaSeriesTitle.value_or(QString()));
    }
    // Only a folder without a matching target gets the general preselection. Both choices are made
    // before m_loadedKey is taken, so neither counts as the user's pick.
    if (!selectedKey())
        setSelectedKey(FolderTargetChoice::preselectedKey(unique));
    m_loadedKey = selectedKey();
}

bool EditSyncFolderSheet::savingRebinds() const
{
    const std::optional<SyncFolder> f = folder();
    const std::optional<SyncTargetInfo> target = selected();
    // During a load the selection is not settled yet, so no rebind is announced.
    if (!f || !target || isLoading())
        return false;
    // The last argument says whether the user moved away from the loaded key. With A loaded,
    // picking B makes it true, and going back to A makes it false again.
    return FolderTargetChoice::saveBinding(*f, *target, selectedKey() != m_loadedKey)
        == FolderTargetChoice::SaveBinding::rebind;
}

bool EditSyncFolderSheet::primaryEnabled() const
{
    const std::optional<SyncTargetInfo> target = selected();
    return target && FolderTargetChoice::isSelectable(*target) && !m_saving && folder().has_value();
}

std::optional<FolderTargetSheet::Notice> EditSyncFolderSheet::notice() const
{
    if (!savingRebinds())
        return std::nullopt;
    return Notice{QStringLiteral("换了同步目标：保存后，本目录已完成的上传会重新排队，传到新目标。"), true};
}

void EditSyncFolderSheet::primaryClicked()
{
    const std::optional<SyncTargetInfo> target = selected();
    if (!target) {
        setErrorText(QStringLiteral("请选择一套目标"));
        return;
    }
    const std::optional<SyncFolder> f = folder();
    if (!f)
        return;
    // While this is set primaryEnabled() answers false, also for a refresh() that foldersChanged
    // starts during the model calls below.
    m_saving = true;
    // Both fields are read before the model is touched, so what is written is what the sheet held
    // at the click.
    const bool isDramaSeries = seriesBox().isDramaSeries();
    const QString title = text::trimmed(seriesBox().title());
    // First the binding, then the series options.
    if (FolderTargetChoice::saveBinding(*f, *target, selectedKey() != m_loadedKey)
        != FolderTargetChoice::SaveBinding::keep)
        m_app.applyFolderTarget(m_folderId, *target);
    m_app.updateFolder(m_folderId, [&](SyncFolder& folder) {
        folder.isDramaSeries = isDramaSeries;
        // A title is stored only with the switch on and some text left after trimming; otherwise
        // the folder's earlier title is cleared.
        folder.dramaSeriesTitle = isDramaSeries && !title.isEmpty() ? std::optional<QString>(title) : std::nullopt;
    });
    m_saving = false;
    accept();
}

} // namespace quillmer
