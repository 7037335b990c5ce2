/*
 * Draws the column titles and turns mouse and key events on the tree into calls on the state or
 * signals. Presses and tooltips find the row under the pointer, work out its FileTreeRowLayout
 * from the row's rectangle, the font and the delegate's offer, and compare the position with the
 * resulting rectangles. Selection and expansion live in FileBrowserState; the view keeps the
 * keyboard's row, as Qt's current index and as m_currentPath, which outlasts a model reset.
 * Opening, menus and button actions are signalled, not carried out here.
 */
#include "ui/files/fileTreeView.h"

#include "app/appModel.h"
#include "ui/files/fileBrowserState.h"
#include "ui/files/fileTreeDelegate.h"
#include "ui/files/fileTreeModel.h"
#include "ui/kit/privacyHover.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace quillmer {
namespace {

using FileEntryActions::Action;

// Tooltips are rich text to Qt; names and labels are escaped so they show as written.
QString plainToolTip(const QString& text)
{
    // The pre style keeps runs of spaces and the newlines that viewportEvent puts between task
    // lines; ordinary rich text would fold both into single spaces.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

FileTreeHeader::FileTreeHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fileTreeHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize FileTreeHeader::sizeHint() const
{
    // A caption font 14 pixels high gives a header of 26. The Fixed vertical policy set in the
    // constructor holds it at that height, while the width may grow.
    return QSize(FileTreeColumns::minimumWidth(font()),
                 QFontMetrics(TypeScale::caption(font(), QFont::DemiBold)).height() + 12);
}

void FileTreeHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& palette = this->palette();
    p.fillRect(rect(), UiTone::faint(palette, 0.03));
    const FileTreeColumns c = FileTreeColumns::of(rect(), font());
    p.setFont(TypeScale::caption(font(), QFont::DemiBold));
    p.setPen(UiTone::secondary(palette));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    p.drawText(c.name.adjusted(28, 0, 0, 0), flags | Qt::AlignLeft, QStringLiteral("名称"));
    p.drawText(c.size, flags | Qt::AlignRight, QStringLiteral("大小"));
    p.drawText(c.kind, flags | Qt::AlignLeft, QStringLiteral("类型"));
    p.drawText(c.modified, flags | Qt::AlignLeft, QStringLiteral("修改时间"));
    p.drawText(c.task, flags | Qt::AlignLeft, QStringLiteral("任务"));
    p.drawText(c.actions, flags | Qt::AlignRight, QStringLiteral("操作"));
}

FileTreeView::FileTreeView(FileBrowserState& state, FileTreeModel& model, QWidget* parent)
    : QListView(parent)
    , m_state(state)
    , m_model(model)
{
    setObjectName(QStringLiteral("fileTree"));
    setAccessibleName(QStringLiteral("文件列表"));
    setModel(&model);
    m_hover = new PrivacyHover(this);
    // The delegate takes the hover by reference, so the hover has to exist first. Both are
    // children of the view and go with it.
    m_delegate = new FileTreeDelegate(state, *m_hover, this);
    // Privacy mode shows the names of the row under the pointer.
    m_hover->follow(*this, [this](const QPoint& pos) {
        // Over empty space there is no row, and a null path is returned.
        const std::optional<LocalFileTreeRow> row = rowAt(pos);
        return row ? row->entry.path : QString();
    });
    connect(m_hover, &PrivacyHover::changed, this, &FileTreeView::repaintPath);
    setItemDelegate(m_delegate);
    // Qt's own selection stays unused, since the state holds the selected paths. The current index
    // still moves and marks the keyboard's row.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumWidth(FileTreeColumns::minimumWidth(font()));
    viewport()->setAutoFillBackground(false);

    // The row the keyboard stands on is kept by path across rebuilds.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        // setModel connected the view's own reset handler earlier, so the current index is already
        // cleared when this runs. If the path is not found, m_currentPath is left as it is: a row
        // hidden by collapsing its folder becomes current again when a later reset brings it back,
        // unless another row was taken meanwhile.
        const int row = m_model.rowOf(m_currentPath);
        if (row >= 0)
            setCurrentIndex(m_model.index(row));
    });
    // Rows are painted on the viewport, so that is the widget to update, not the view around it.
    connect(&state, &FileBrowserState::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&state, &FileBrowserState::privacyModeChanged, viewport(), qOverload<>(&QWidget::update));
}

// The delegate is the one holder of the offer. Hit tests, button rectangles and tooltips read it
// back from there, so a change reaches them all at once.
void FileTreeView::setOffer(const FileEntryActions::Offer& offer)
{
    m_delegate->setOffer(offer);
    viewport()->update();
}

// Returns a copy of the row, so callers can go on using it after a call on the state has reset the
// model.
std::optional<LocalFileTreeRow> FileTreeView::rowAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    return index.data(FileTreeModel::RowRole).value<LocalFileTreeRow>();
}

// Empty when the path has no row, or when the row's layout under the present offer has no such
// button.
std::optional<QRect> FileTreeView::buttonRect(const QString& path, Action action) const
{
    const int row = m_model.rowOf(path);
    if (row < 0)
        return std::nullopt;
    const QModelIndex index = m_model.index(row);
    const FileTreeRowLayout l = FileTreeRowLayout::of(visualRect(index), font(), m_model.rows()[row],
                                                      m_delegate->offer());
    for (const auto& [a, rect] : l.buttons) {
        if (a == action)
            return rect;
    }
    return std::nullopt;
}

// Empty when the path has no row or the row has no disclosure.
std::optional<QRect> FileTreeView::disclosureRect(const QString& path) const
{
    const int row = m_model.rowOf(path);
    if (row < 0)
        return std::nullopt;
    return FileTreeRowLayout::of(visualRect(m_model.index(row)), font(), m_model.rows()[row], m_delegate->offer())
        .disclosure;
}

void FileTreeView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const std::optional<LocalFileTreeRow> row = rowAt(pos);
    // Another button on a row does nothing here, so a right press leaves the selection and the
    // current row alone. Presses outside the rows go to Qt.
    if (!row || event->button() != Qt::LeftButton) {
        if (!row)
            QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(pos);
    // Set before any call on the state: if that call resets the model, the reset handler looks up
    // this path to restore the current row.
    m_currentPath = row->entry.path;
    setCurrentIndex(index);
    const FileTreeRowLayout l = FileTreeRowLayout::of(visualRect(index), font(), *row, m_delegate->offer());
    // The target is 3 pixels larger on every side, so a 12 by 12 disclosure answers within 18 by
    // 18. It is tested before the buttons, and both return early so that neither press changes the
    // selection.
    if (l.disclosure && l.disclosure->adjusted(-3, -3, 3, 3).contains(pos)) {
        m_state.toggleExpand(row->entry);
        return;
    }
    for (const auto& [action, rect] : l.buttons) {
        if (rect.contains(pos)) {
            emit actionTriggered(action, row->entry, viewport()->mapToGlobal(rect.bottomLeft()));
            return;
        }
    }
    // The modifiers of this click, not of whatever event came last.
    m_state.click(row->entry.path, event->modifiers());
}

// The base handler is skipped, so QListView's clicked signal is not emitted; the press has already
// done the work.
void FileTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

// Qt sends the first press of a double click to mousePressEvent, so the row is already selected by
// then and what remains is to open it.
void FileTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const std::optional<LocalFileTreeRow> row = rowAt(pos);
    if (!row || event->button() != Qt::LeftButton)
        return;
    const FileTreeRowLayout l = FileTreeRowLayout::of(visualRect(indexAt(pos)), font(), *row, m_delegate->offer());
    // A quick second press on the disclosure or a button is that control's press again.
    if (l.disclosure && l.disclosure->adjusted(-3, -3, 3, 3).contains(pos)) {
        m_state.toggleExpand(row->entry);
        return;
    }
    for (const auto& [action, rect] : l.buttons) {
        // The first press already emitted the action; the second neither repeats it nor opens the
        // entry.
        if (rect.contains(pos))
            return;
    }
    emit openRequested(row->entry);
}

void FileTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // A move only points (the privacy hover follows it): a held press neither drag-selects nor
    // scrolls the rows.
    event->accept();
}

// A path that is no longer shown, or the null path for no row, finds nothing and is passed over.
void FileTreeView::repaintPath(const QString& path)
{
    const int row = m_model.rowOf(path);
    if (row >= 0)
        viewport()->update(visualRect(m_model.index(row)));
}

void FileTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    std::optional<LocalFileTreeRow> row;
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key has no pointer position to go by, so the current row is used and the menu
        // is placed at its centre. Without a current row no menu is requested.
        const QModelIndex index = currentIndex();
        if (index.isValid()) {
            row = index.data(FileTreeModel::RowRole).value<LocalFileTreeRow>();
            global = viewport()->mapToGlobal(visualRect(index).center());
        }
    } else {
        row = rowAt(event->pos());
    }
    if (row)
        emit menuRequested(row->entry, global);
}

// Moves the current row by delta, scrolls it into view and selects it through the state, as a
// click would.
void FileTreeView::moveCurrent(int delta, Qt::KeyboardModifiers modifiers)
{
    if (m_model.rowCount() == 0)
        return;
    // Without a current row the start lies just outside the list: with 5 rows, Down goes from -1
    // to 0 and Up from 5 to 4.
    const int from = currentIndex().isValid() ? currentIndex().row() : (delta > 0 ? -1 : m_model.rowCount());
    // With nothing selected, the first key selects the row the keyboard stands on.
    const bool takeCurrent = currentIndex().isValid() && m_state.selection().isEmpty();
    // The clamp stops movement at both ends; its upper bound is valid because an empty model
    // returned above.
    const int to = std::clamp(takeCurrent ? from : from + delta, 0, m_model.rowCount() - 1);
    const QModelIndex index = m_model.index(to);
    setCurrentIndex(index);
    scrollTo(index);
    m_currentPath = m_model.rows()[to].entry.path;
    // Only Shift is passed on, to extend the selection; with Ctrl held, an arrow acts as a plain
    // one.
    m_state.click(m_currentPath, modifiers & Qt::ShiftModifier);
}

void FileTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    const std::optional<LocalFileTreeRow> row = index.isValid()
        ? std::optional(index.data(FileTreeModel::RowRole).value<LocalFileTreeRow>())
        : std::nullopt;
    // The keys handled here return even when there is no row to act on, so QListView's own
    // navigation and activation do not run for them.
    switch (event->key()) {
    case Qt::Key_Up:
        moveCurrent(-1, event->modifiers());
        return;
    case Qt::Key_Down:
        moveCurrent(1, event->modifiers());
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row)
            emit openRequested(row->entry);
        return;
    case Qt::Key_Right:
        // toggleExpand flips the state, so without the check Right would close a folder that is
        // already open. Left has the opposite check.
        if (row && row->entry.isDirectory && !m_state.expandedPaths().contains(row->entry.path))
            m_state.toggleExpand(row->entry);
        return;
    case Qt::Key_Left:
        if (row && row->entry.isDirectory && m_state.expandedPaths().contains(row->entry.path))
            m_state.toggleExpand(row->entry);
        return;
    case Qt::Key_Space:
        // Ctrl with Space acts as a Ctrl click on the current row. Space alone previews a file and
        // does nothing on a folder.
        if (row && (event->modifiers() & Qt::ControlModifier))
            m_state.click(row->entry.path, Qt::ControlModifier);
        else if (row && !row->entry.isDirectory)
            emit actionTriggered(Action::quickPreview, row->entry, viewport()->mapToGlobal(visualRect(index).center()));
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

bool FileTreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint pos = help->pos();
        const std::optional<LocalFileTreeRow> row = rowAt(pos);
        QString tip;
        if (row) {
            const FileTreeRowLayout l = FileTreeRowLayout::of(visualRect(indexAt(pos)), font(), *row,
                                                              m_delegate->offer());
            // The first match wins: a button's title, then the name, then the task cell, each
            // tried only while the tip is still empty.
            for (const auto& [action, rect] : l.buttons) {
                if (rect.contains(pos))
                    tip = FileEntryActions::buttonTitle(action);
            }
            // The real name, also in privacy mode: pointing at it is how the user asks to see it.
            if (tip.isEmpty() && l.nameLine.contains(pos))
                tip = plainToolTip(row->entry.name);
            // The task cell's texts are cut to its width: the error and the asset label in full.
            if (tip.isEmpty() && l.columns.task.contains(pos)) {
                const AppModel& app = m_state.app();
                QStringList lines;
                const std::optional<SyncTask> task = app.localUploadTask(row->entry.path, m_state.folderId());
                // The error line needs a failed task with a non-empty error; the asset label is
                // added independently, so the tip may have two lines.
                if (task && task->status == SyncTaskStatus::failed && task->error && !task->error->isEmpty())
                    lines.append(m_state.shownTaskText(*task->error, *task));
                if (const std::optional<QString> label = app.localAssetResolveLabel(row->entry.path,
                                                                                    m_state.folderId()))
                    lines.append(*label);
                if (!lines.isEmpty())
                    tip = plainToolTip(lines.join(u'\n'));
            }
        }
        // Hiding clears a tip left over from the place the pointer was before.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // Handled even when the tip is empty, so the item view does not go on to its own tooltip
        // handling.
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace quillmer
