/*
 * Mirrors the model's folders as a flat list and keeps a health summary beside each one. m_folders
 * and m_summaries run in parallel, so a row number must mean the same folder in both. A folder
 * change goes through reload(), which resets the rows or only refreshes their contents. Task
 * changes recompute all summaries or a single one. The shown texts are masked at the time they are
 * asked for, so a settings change needs only a repaint.
 */
#include "ui/main/folderListModel.h"

#include "app/appModel.h"
#include "ui/kit/privacyDisplay.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/uiStyle.h"
#include "ui/main/folderRowText.h"

namespace quillmer {

namespace {

QList<QUuid> idsOf(const QList<SyncFolder>& folders)
{
    QList<QUuid> ids;
    ids.reserve(folders.size());
    for (const SyncFolder& f : folders)
        ids.append(f.id);
    return ids;
}

} // namespace

FolderListModel::FolderListModel(AppModel& app, QObject* parent)
    : QAbstractListModel(parent)
    , m_app(app)
{
    connect(&app, &AppModel::foldersChanged, this, &FolderListModel::reload);
    connect(&app, &AppModel::tasksChanged, this, &FolderListModel::recountAll);
    connect(&app, &AppModel::taskChanged, this, &FolderListModel::onTaskChanged);
    connect(&app, &AppModel::settingsChanged, this, [this] {
        // Without rows there is no valid first or last index to report, hence the check for an
        // empty list.
        if (!m_folders.isEmpty())
            emit dataChanged(index(0), index(int(m_folders.size()) - 1));
    });
    m_folders = app.folders();
    // Appended in folder order, which gives each summary the row of its folder.
    for (const SyncFolder& f : m_folders)
        m_summaries.append(app.folderHealth(f));
}

int FolderListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent gets zero.
    return parent.isValid() ? 0 : int(m_folders.size());
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_folders.size())
        return {};
    const SyncFolder& f = m_folders.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return shownName(index.row());
    case Qt::AccessibleDescriptionRole:
        return QString(m_summaries.at(index.row()).statusTitle() + QStringLiteral("，")
                       + FolderRowText::targetLine(f).text);
    case Qt::ToolTipRole:
        return UiStyle::plainToolTip(shownAlert(index.row()).value_or(QString()));
    case FolderIdRole:
        return f.id;
    default:
        return {};
    }
}

QString FolderListModel::shownName(int row, bool pointed) const
{
    return PrivacyPaint::folderName(PrivacySource::of(m_app), m_folders.at(row).name, pointed).text;
}

QString FolderListModel::shownPath(const QString& path, bool pointed) const
{
    return PrivacyPaint::folderPath(PrivacySource::of(m_app), path, pointed).text;
}

std::optional<QString> FolderListModel::shownAlert(int row) const
{
    const std::optional<QString> alert = FolderRowText::alertHint(m_summaries.at(row));
    if (!alert)
        return std::nullopt;
    const SyncFolder& f = m_folders.at(row);
    // A trailing "/" marks both as a folder's, masked whole.
    return PrivacyPaint::text(PrivacySource::of(m_app), *alert, {PrivacyDisplay::asFolder(f.pathDisplay), PrivacyDisplay::asFolder(f.name)});
}

int FolderListModel::rowOf(const QUuid& folderId) const
{
    for (int i = 0; i < m_folders.size(); ++i) {
        if (m_folders.at(i).id == folderId)
            return i;
    }
    return -1;
}

void FolderListModel::reload()
{
    const QList<SyncFolder>& now = m_app.folders();
    // Ids are compared in order. Going from A, B to B, A resets the model, while a new name for A
    // keeps the rows, and with them the view's selection and scroll position.
    if (idsOf(now) != idsOf(m_folders)) {
        beginResetModel();
        // Both lists are replaced between the begin and end calls, so no view reads a row while
        // their lengths differ.
        m_folders = now;
        m_summaries.clear();
        for (const SyncFolder& f : m_folders)
            m_summaries.append(m_app.folderHealth(f));
        endResetModel();
        return;
    }
    // The same folders in the same order: the rows stay, their texts change.
    m_folders = now;
    recountAll();
}

void FolderListModel::recountAll()
{
    // Overwrites the summaries in place, which relies on both lists already having the same
    // length.
    for (int i = 0; i < m_folders.size(); ++i)
        m_summaries[i] = m_app.folderHealth(m_folders.at(i));
    if (!m_folders.isEmpty())
        emit dataChanged(index(0), index(int(m_folders.size()) - 1));
}

void FolderListModel::onTaskChanged(const QUuid& taskId)
{
    const SyncTask* task = m_app.task(taskId);
    // A task the model no longer knows, or one whose folder has no row here, changes nothing.
    if (!task)
        return;
    const int row = rowOf(task->folderId);
    if (row < 0)
        return;
    const FolderHealthSummary summary = m_app.folderHealth(m_folders.at(row));
    // An equal summary ends the update here, so a task change that leaves the summary as it was
    // costs no repaint.
    if (summary == m_summaries.at(row))
        return;
    m_summaries[row] = summary;
    emit dataChanged(index(row), index(row));
}

} // namespace quillmer
