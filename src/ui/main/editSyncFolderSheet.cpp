#include "ui/main/editSyncFolderSheet.h"

#include "app/appModel.h"
#include "app/folderTargetChoice.h"
#include "base/text.h"
#include "ui/kit/privacyPaint.h"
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
    m_folderName = new QLabel(m_folderBlock);
    m_folderName->setObjectName(QStringLiteral("folderName"));
    Style::style(*m_folderName, TypeScale::headline(font()), {}, false);
    // Elided to the block's width, not its own text's.
    m_folderName->setMinimumWidth(1);
    block->addWidget(m_folderName);
    m_folderPath = new QLabel(m_folderBlock);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    // At most two lines; the whole path is in the tooltip.
    Style::style(*m_folderPath, TypeScale::caption(font()), UiTone::secondary, true);
    m_folderPath->setMaximumHeight(QFontMetrics(m_folderPath->font()).lineSpacing() * 2 + 2);
    m_folderPath->installEventFilter(this);
    block->addWidget(m_folderPath);
    auto* rule = new QLabel(QStringLiteral("本地目录不可改。换节点/目录可在此选；改分类请到 admin「Mac 同步账号」，"
                                           "再点主界面「刷新配置」同步。"),
                            m_folderBlock);
    Style::style(*rule, TypeScale::caption(font()), UiTone::tertiary, true);
    block->addWidget(rule);
    setIntro(m_folderBlock);

    connect(&m_app, &AppModel::foldersChanged, this, [this] {
        showFolder();
        refresh();
    });
    // Privacy mode masks the folder's name and path; it may be switched while the sheet is open.
    connect(&PrivacySource::of(m_app), &PrivacySource::changed, this, &EditSyncFolderSheet::showFolder);
    showFolder();
    refresh();
}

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
    const PrivacyShown name = PrivacyPaint::name(PrivacySource::of(m_app), f->name);
    const PrivacyShown path = PrivacyPaint::path(PrivacySource::of(m_app), f->pathDisplay);
    // The real name and path are the tooltips: pointing at them is how the user asks to see them.
    m_folderName->setToolTip(plainToolTip(f->name));
    m_folderPath->setToolTip(plainToolTip(f->pathDisplay));
    // Without a description of its own a label passes its tooltip on to screen readers.
    m_folderName->setAccessibleDescription(name.toolTip.isEmpty() ? QString() : name.text);
    m_folderPath->setAccessibleDescription(path.toolTip.isEmpty() ? QString() : path.text);
    fitFolderTexts();
}

QString EditSyncFolderSheet::plainToolTip(const QString& text)
{
    return QString(QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>"));
}

void EditSyncFolderSheet::fitFolderTexts()
{
    const std::optional<SyncFolder> f = folder();
    if (!f)
        return;
    const int width = std::max(40, m_folderPath->width());
    const PrivacySource& privacy = PrivacySource::of(m_app);
    m_folderName->setText(QFontMetrics(m_folderName->font())
                              .elidedText(PrivacyPaint::name(privacy, f->name).text, Qt::ElideMiddle, width));
    // The path takes two lines at most: elided in the middle to fit them, and free to break after
    // every "/" (it has no spaces to wrap at).
    const QFontMetrics fm(m_folderPath->font());
    const QString fitted = fm.elidedText(PrivacyPaint::path(privacy, f->pathDisplay).text, Qt::ElideMiddle,
                                         2 * width - fm.averageCharWidth() * 6);
    QString wrappable;
    for (const QChar c : fitted) {
        wrappable += c;
        if (c == u'/')
            wrappable += QChar(0x200B);
    }
    m_folderPath->setText(wrappable);
}

bool EditSyncFolderSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_folderPath && event->type() == QEvent::Resize)
        fitFolderTexts();
    return FolderTargetSheet::eventFilter(watched, event);
}

void EditSyncFolderSheet::applyLoaded(const QList<SyncTargetInfo>& unique)
{
    if (const std::optional<SyncFolder> f = folder()) {
        setSelectedKey(FolderTargetChoice::matchingKey(*f, unique));
        seriesBox().setDramaSeries(f->isDramaSeries);
        seriesBox().setTitle(f->dramaSeriesTitle.value_or(QString()));
    }
    if (!selectedKey())
        setSelectedKey(FolderTargetChoice::preselectedKey(unique));
    m_loadedKey = selectedKey();
}

bool EditSyncFolderSheet::savingRebinds() const
{
    const std::optional<SyncFolder> f = folder();
    const std::optional<SyncTargetInfo> target = selected();
    if (!f || !target || isLoading())
        return false;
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
    m_saving = true;
    const bool isDramaSeries = seriesBox().isDramaSeries();
    const QString title = text::trimmed(seriesBox().title());
    // First the binding, then the series options.
    if (FolderTargetChoice::saveBinding(*f, *target, selectedKey() != m_loadedKey)
        != FolderTargetChoice::SaveBinding::keep)
        m_app.applyFolderTarget(m_folderId, *target);
    m_app.updateFolder(m_folderId, [&](SyncFolder& folder) {
        folder.isDramaSeries = isDramaSeries;
        folder.dramaSeriesTitle = isDramaSeries && !title.isEmpty() ? std::optional<QString>(title) : std::nullopt;
    });
    m_saving = false;
    accept();
}

} // namespace quillmer
