/*
 * Builds a toolbar over a shared FileBrowserState: a row of controls on top, and below it a row of
 * kind chips that can scroll. User input goes straight into the state through its setters, or out
 * as signals for the host to act on. The state's change signals lead to refresh(), which sets the
 * buttons, chips and search text from the state again. Both refresh() and a resize run
 * fitLabels(), which picks labels or bare icons from the current width. Modes and chips are found
 * by index, so the lists that describe them must keep the same order.
 */
#include "ui/files/fileBrowserToolbar.h"

#include "ui/files/fileBrowserState.h"
#include "ui/files/fileGlyphs.h"
#include "ui/kit/sheetParts.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmer {
namespace {

using FileGlyphs::Glyph;

// The index is shared: the button id, the m_modeButtons slot, the display name and the glyph
// follow this order, and slot 0 is the fallback when another mode is unavailable. The strings are
// passed to the state and compared with its list mode in refresh(), so both sides must agree on
// them.
const QString kModes[3] = {QStringLiteral("list"), QStringLiteral("gallery"), QStringLiteral("preview")};

// A kind chip: the label and the count on a capsule, accent-tinted while selected.
class KindChip : public QAbstractButton {
public:
    KindChip(LocalFileKindFilter filter, QWidget* parent)
        : QAbstractButton(parent)
        , m_filter(filter)
    {
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label(filter));
    }
    void setCount(int count)
    {
        m_count = count;
        setAccessibleDescription(QString::number(count));
        // The width hint grows with the digits of the count, so the layout has to be told as well
        // as the painting.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFont cap = TypeScale::caption(font());
        const QFont cap2 = countFont();
        // Adds 8 px of padding at each end and 4 px between the texts, the same offsets
        // paintEvent() uses. A 24 px label with a 12 px count gives 24 + 4 + 12 + 16 = 56 px.
        // Change both places together.
        const int w = QFontMetrics(cap).horizontalAdvance(label(m_filter)) + 4
            + QFontMetrics(cap2).horizontalAdvance(QString::number(m_count)) + 16;
        return QSize(w, QFontMetrics(cap).height() + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = this->palette();
        QColor fill = isChecked() ? UiTone::accent(palette) : UiTone::faint(palette, 0.06);
        if (isChecked())
            fill.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Half a pixel is taken off each side for the antialiased edge; a radius of half the
        // height makes the ends fully round.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (hasFocus()) {
            p.setPen(QPen(UiTone::accent(palette), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QFont cap = TypeScale::caption(font());
        const QString text = label(m_filter);
        const int tw = QFontMetrics(cap).horizontalAdvance(text);
        p.setFont(cap);
        p.setPen(palette.color(QPalette::Text));
        p.drawText(QRect(8, 0, tw, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        p.setFont(countFont());
        p.setPen(isChecked() ? UiTone::accent(palette) : UiTone::secondary(palette));
        // The count starts after the label and its gap and may run to the right edge. In a 56 px
        // chip with a 24 px label, x is 36 and 20 px remain: 12 for the digits and 8 of padding.
        p.drawText(QRect(8 + tw + 4, 0, width() - tw - 12, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(m_count));
    }

private:
    QFont countFont() const
    {
        QFont f = TypeScale::caption2(font());
        return f;
    }

    LocalFileKindFilter m_filter;
    int m_count = 0;
};

} // namespace

// The state is kept by reference and used by the handlers, so it must outlive the toolbar. Its
// signals are connected last, when the controls exist, because refresh() dereferences them without
// checks.
FileBrowserToolbar::FileBrowserToolbar(FileBrowserState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("fileBrowserToolbar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    m_row = row;
    row->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("fileSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索文件名…"));
    m_search->setAccessibleName(QStringLiteral("搜索文件名"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(100);
    m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Typing writes to the state at once. If the state then announces a change, refresh() finds
    // equal text and leaves the field alone, which ends the loop.
    connect(m_search, &QLineEdit::textChanged, &state, &FileBrowserState::setSearchText);
    row->addWidget(m_search, 1);
    QFrame* separator = SheetParts::divider(this, Qt::Vertical);
    separator->setFixedHeight(18);
    row->addWidget(separator);

    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("fileSort"));
    m_sort->setAccessibleName(QStringLiteral("排序"));
    m_sort->setToolTip(QStringLiteral("排序"));
    m_sort->setMinimumWidth(110);
    for (LocalFileSort s : allLocalFileSorts())
        m_sort->addItem(label(s));
    // Done before the connection below: adding the first item to an empty combo box already makes
    // it current, and that would be written to the state as the user's choice. Items follow
    // allLocalFileSorts(), so an index translates directly into a key.
    m_sort->setCurrentIndex(int(allLocalFileSorts().indexOf(state.sortKey())));
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < allLocalFileSorts().size())
            m_state.setSortKey(allLocalFileSorts()[i]);
    });
    row->addWidget(m_sort);

    // A button group is exclusive by default, so checking one mode unchecks the previous one.
    auto* modes = new QButtonGroup(this);
    const QString modeNames[3] = {QStringLiteral("列表"), QStringLiteral("图库"), QStringLiteral("C端预览")};
    auto* modeBox = new QHBoxLayout;
    modeBox->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(kModes[i] + QStringLiteral("ModeButton"));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(modeNames[i]);
        b->setToolTip(QStringLiteral("列表 / 图库 / C端预览"));
        // Integer division: each button is 43 px wide, 129 px for the three.
        b->setFixedWidth(130 / 3);
        modes->addButton(b, i);
        modeBox->addWidget(b);
        m_modeButtons[i] = b;
        // setChecked() does not emit clicked, so refresh() can sync the buttons without writing
        // back to the state.
        connect(b, &QToolButton::clicked, this, [this, i] { m_state.setListMode(kModes[i]); });
    }
    row->addLayout(modeBox);

    m_refresh = new QToolButton(this);
    m_refresh->setText(QStringLiteral("刷新"));
    m_refresh->setAccessibleName(QStringLiteral("刷新"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setToolTip(QStringLiteral("重新读取目录"));
    connect(m_refresh, &QToolButton::clicked, this, &FileBrowserToolbar::refreshRequested);
    row->addWidget(m_refresh);
    m_newFolder = new QToolButton(this);
    m_newFolder->setText(QStringLiteral("新建文件夹"));
    m_newFolder->setAccessibleName(QStringLiteral("新建文件夹"));
    m_newFolder->setObjectName(QStringLiteral("newFolderButton"));
    connect(m_newFolder, &QToolButton::clicked, this, &FileBrowserToolbar::newFolderRequested);
    row->addWidget(m_newFolder);
    m_upload = new QToolButton(this);
    m_upload->setText(QStringLiteral("上传选中"));
    m_upload->setAccessibleName(QStringLiteral("上传选中"));
    m_upload->setObjectName(QStringLiteral("uploadSelectedButton"));
    m_upload->setToolTip(QStringLiteral("将选中视频加入上传队列（已有任务则跳过）"));
    // The plain and the forced upload share one signal; the flag tells them apart.
    connect(m_upload, &QToolButton::clicked, this, [this] { emit uploadSelectedRequested(false); });
    row->addWidget(m_upload);
    m_force = new QToolButton(this);
    m_force->setText(QStringLiteral("强制重传"));
    m_force->setAccessibleName(QStringLiteral("强制重传"));
    m_force->setObjectName(QStringLiteral("forceSelectedButton"));
    m_force->setToolTip(QStringLiteral("清台账并强制重传选中的视频/文件夹内视频"));
    connect(m_force, &QToolButton::clicked, this, [this] { emit uploadSelectedRequested(true); });
    row->addWidget(m_force);
    m_trash = new QToolButton(this);
    m_trash->setText(QStringLiteral("删除"));
    m_trash->setAccessibleName(QStringLiteral("删除"));
    m_trash->setObjectName(QStringLiteral("trashSelectedButton"));
    connect(m_trash, &QToolButton::clicked, this, &FileBrowserToolbar::trashRequested);
    row->addWidget(m_trash);
    column->addLayout(row);

    // The chips scroll sideways when the pane is narrow; no scroll bars.
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    auto* chipRow = new QWidget(scroller);
    chipRow->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    auto* chipGroup = new QButtonGroup(this);
    for (LocalFileKindFilter f : allLocalFileKindFilters()) {
        auto* chip = new KindChip(f, chipRow);
        chip->setObjectName(QStringLiteral("chip_") + rawValue(f));
        chipGroup->addButton(chip);
        chips->addWidget(chip);
        // Appended in the order of allLocalFileKindFilters(), which chip() relies on to find a
        // chip by index.
        m_chips.append(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, f] { m_state.setKindFilter(f); });
    }
    chips->addStretch(1);
    // The scroll area takes ownership of the row. The row's layout has to be set before this call.
    scroller->setWidget(chipRow);
    // A chip's height comes from its font and not from its count, so it can be measured before
    // refresh() supplies the counts.
    scroller->setFixedHeight(chipRow->sizeHint().height());
    column->addWidget(scroller);

    connect(&state, &FileBrowserState::contentChanged, this, &FileBrowserToolbar::refresh);
    connect(&state, &FileBrowserState::selectionChanged, this, &FileBrowserToolbar::refresh);
    connect(&state, &FileBrowserState::listModeChanged, this, &FileBrowserToolbar::refresh);
    paintIcons();
    refresh();
}

QAbstractButton* FileBrowserToolbar::chip(LocalFileKindFilter filter) const
{
    // A filter that is not in the list gives index -1, for which value() returns null.
    return m_chips.value(allLocalFileKindFilters().indexOf(filter));
}

// The list mode has no flag because it is the fallback. The state's own mode is not changed here:
// if it is "gallery" while gallery is unavailable, the list button is checked, and the gallery
// button is checked again once the mode becomes available.
void FileBrowserToolbar::setModesAvailable(bool gallery, bool preview)
{
    m_modeButtons[1]->setEnabled(gallery);
    m_modeButtons[2]->setEnabled(preview);
    refresh();
}

void FileBrowserToolbar::refresh()
{
    // Visibility is settled before fitLabels() runs, because that method leaves hidden buttons out
    // of the width it needs.
    const bool hasSelection = !m_state.selection().isEmpty();
    m_upload->setVisible(hasSelection);
    m_force->setVisible(hasSelection);
    m_trash->setVisible(hasSelection);
    fitLabels();
    m_newFolder->setEnabled(m_state.folder().has_value());
    // A mode without its view shows the tree, and so does the picker.
    QString mode = m_state.listMode();
    for (int i = 1; i < 3; ++i) {
        if (mode == kModes[i] && !m_modeButtons[i]->isEnabled())
            mode = kModes[0];
    }
    // An exclusive group ignores unchecking its checked button, so going from list to gallery, the
    // first pass changes nothing and the second checks gallery, which releases list.
    for (int i = 0; i < 3; ++i)
        m_modeButtons[i]->setChecked(kModes[i] == mode);
    for (LocalFileKindFilter f : allLocalFileKindFilters()) {
        // The cast holds because the constructor puts only KindChip objects into m_chips.
        auto* c = static_cast<KindChip*>(chip(f));
        c->setCount(m_state.chipCount(f));
        c->setChecked(m_state.kindFilter() == f);
    }
    // setText() moves the cursor to the end, so it is called only when the text really differs, as
    // when the search was changed from elsewhere.
    if (m_search->text() != m_state.searchText())
        m_search->setText(m_state.searchText());
}

// 刷新 is among the first to lose its words, so true means that the whole row is labelled. False may
// still leave the selection's buttons with their labels.
bool FileBrowserToolbar::showsLabels() const
{
    return m_refresh->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
}

// Adds up the width the row would need with every label shown, then compares it with the actual
// width. The sum does not depend on the buttons' current style; otherwise dropping the labels
// would make the row seem to fit, and the labels would flip back and forth.
void FileBrowserToolbar::fitLabels()
{
    QToolButton* const buttons[] = {m_refresh, m_newFolder, m_upload, m_force, m_trash};
    int full = contentsMargins().left() + contentsMargins().right() + layout()->contentsMargins().left()
        + layout()->contentsMargins().right();
    int shown = 0;
    for (int i = 0; i < m_row->count(); ++i) {
        QLayoutItem* item = m_row->itemAt(i);
        QWidget* w = item->widget();
        // isHidden() tells an explicitly hidden widget apart from one whose parent is not shown
        // yet. In the constructor isVisible() would be false for all of them.
        if (w && w->isHidden())
            continue;
        ++shown;
        auto* b = qobject_cast<QToolButton*>(w);
        if (b && std::find(std::begin(buttons), std::end(buttons), b) != std::end(buttons)) {
            // The labelled width, whatever the button shows now.
            const int text = b->fontMetrics().horizontalAdvance(b->text());
            full += b->iconSize().width() + text + 20;
        } else if (w == m_search) {
            // The field could shrink to its minimum of 100 px, but labels give way before that: it
            // counts as 180 px here.
            full += m_search->minimumWidth() + 80;
        } else {
            full += item->sizeHint().width();
        }
    }
    // Gaps lie between items only. Without a selection six items are shown, so five gaps of 10 px
    // add 50 px.
    full += std::max(0, shown - 1) * m_row->spacing();
    // Short of room, 刷新 and 新建文件夹 drop their words first, so a selection's buttons keep
    // theirs: 强制重传's circling arrows alone would read as 刷新's. Only a pane too narrow for
    // those words shows icons alone (each with its name as tooltip and accessible name).
    int firstToGo = 0;
    for (QToolButton* b : {m_refresh, m_newFolder})
        firstToGo += b->fontMetrics().horizontalAdvance(b->text()) + 8;
    // Example: with full at 900 and firstToGo at 130, a width of 800 keeps only the selection's
    // labels (800 >= 770), while 700 leaves icons alone.
    const bool labels = width() >= full;
    const bool selectionLabels = width() >= full - firstToGo;
    for (QToolButton* b : buttons) {
        const bool labelled = b == m_refresh || b == m_newFolder ? labels : selectionLabels;
        b->setToolButtonStyle(labelled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        // The row may shrink to the icons: a label never sets the pane's minimum width.
        b->setMinimumWidth(b->iconSize().width() + 12);
    }
    // The buttons without a tooltip of their own name themselves while they show no label.
    m_newFolder->setToolTip(labels ? QString() : m_newFolder->text());
    m_trash->setToolTip(selectionLabels ? QString() : m_trash->text());
}

void FileBrowserToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLabels();
}

void FileBrowserToolbar::paintIcons()
{
    const QColor ink = palette().color(QPalette::Text);
    const QColor faint = palette().color(QPalette::PlaceholderText);
    // The colours are handed over when an icon is made, so a palette change needs new icons.
    m_searchIcon->setIcon(FileGlyphs::icon(Glyph::search, faint));
    const Glyph modeGlyphs[3] = {Glyph::list, Glyph::grid, Glyph::wall};
    for (int i = 0; i < 3; ++i)
        m_modeButtons[i]->setIcon(FileGlyphs::icon(modeGlyphs[i], ink));
    m_refresh->setIcon(FileGlyphs::icon(Glyph::refresh, ink));
    m_newFolder->setIcon(FileGlyphs::icon(Glyph::folderPlus, ink));
    m_upload->setIcon(FileGlyphs::icon(Glyph::arrowUpCircle, ink));
    m_force->setIcon(FileGlyphs::icon(Glyph::circularArrows, ink));
    m_trash->setIcon(FileGlyphs::icon(Glyph::trash, UiTone::color(palette(), UiTone::Role::red)));
}

void FileBrowserToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // m_search is null until the constructor creates it, and paintIcons() dereferences the
    // controls.
    if (event->type() == QEvent::PaletteChange && m_search)
        paintIcons();
}

} // namespace quillmer
