/*
 * Paints a sidebar row by hand: the style draws the background panel, then the icon and five lines
 * of text go on top. Fonts, texts and colours are three lists matched by position, so a line added
 * or moved in one must follow in the others. sizeHint(), paint() and pathLineRect() each compute
 * the layout from the same constants and have to change together, or the path's tooltip will no
 * longer sit over the path. Data comes from FolderListModel, and an index of another model is not
 * painted.
 */
#include "ui/main/folderRowDelegate.h"

#include "ui/kit/privacyHover.h"
#include "ui/kit/privacyPaint.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/folderIconCache.h"
#include "ui/main/folderListModel.h"
#include "ui/main/folderRowText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <array>

namespace quillmer {

namespace {

constexpr int hPad = 10;
constexpr int vPad = 6;
constexpr int iconGap = 10;
constexpr int lineGap = 3;

// The fonts of the five lines, top to bottom.
std::array<QFont, 5> lineFonts(const QFont& base)
{
    QFont name = base;
    name.setWeight(QFont::Medium);
    return {name, TypeScale::caption(base), TypeScale::caption2(base), TypeScale::caption2(base),
            TypeScale::caption2(base)};
}

// Null when the index belongs to another model, such as a proxy; callers check for that before
// they use the row.
const FolderListModel* listModel(const QModelIndex& index)
{
    return qobject_cast<const FolderListModel*>(index.model());
}

} // namespace

// The icon cache and the hover state are kept by reference, so both must outlive the delegate.
FolderRowDelegate::FolderRowDelegate(FolderIconCache& icons, QString home, std::function<QDateTime()> now,
                                     const PrivacyHover& hover, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_icons(icons)
    , m_home(std::move(home))
    , m_now(std::move(now))
    , m_hover(hover)
{
}

// The order is that of lineFonts() and of the colours in paint(). The path is abbreviated before
// it is masked.
QStringList FolderRowDelegate::lines(const QModelIndex& index, bool pointed) const
{
    const FolderListModel* model = listModel(index);
    if (!model)
        return {};
    const SyncFolder& folder = model->folder(index.row());
    const FolderHealthSummary& summary = model->summary(index.row());
    return {model->shownName(index.row(), pointed), summary.statusTitle(), FolderRowText::targetLine(folder).text,
            FolderRowText::statsCaption(summary, m_now()),
            model->shownPath(FolderRowText::abbreviatedPath(folder.pathDisplay, m_home), pointed)};
}

QSize FolderRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    int height = 0;
    for (const QFont& f : lineFonts(option.font))
        height += QFontMetrics(f).height();
    // Five lines have four gaps between them. The icon sets a lower bound of 32 + 12 = 44 points.
    height += 4 * lineGap + 2 * vPad;
    return QSize(200, std::max(height, iconEdge + 2 * vPad));
}

// Adds up the four lines above the path. This gives the y that paint() reaches when the row has
// exactly the height its five lines ask for.
QRect FolderRowDelegate::pathLineRect(const QRect& rect, const QFont& base) const
{
    const std::array<QFont, 5> fonts = lineFonts(base);
    int y = rect.top() + vPad;
    for (int i = 0; i < 4; ++i)
        y += QFontMetrics(fonts[i]).height() + lineGap;
    // The 2 is the margin FolderIconCache adds around the icon, so a row starting at 0 has its
    // text at 10 + 32 + 2 + 10 = 54.
    const int x = rect.left() + hPad + iconEdge + 2 + iconGap;
    return QRect(x, y, rect.right() - hPad - x, QFontMetrics(fonts[4]).height());
}

void FolderRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const FolderListModel* model = listModel(index);
    if (!model)
        return;
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    // initStyleOption() fills in the display text, but the lines are drawn separately below.
    panel.text.clear();
    // The selection is filled with a highlight every line reads on.
    const QColor selection = UiTone::selectionFill(option.palette);
    // Setting both groups keeps the fill the same whether or not the window is active.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        panel.palette.setColor(group, QPalette::Highlight, selection);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, p, widget);

    const SyncFolder& folder = model->folder(index.row());
    const FolderHealthSummary& summary = model->summary(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    QPalette palette = option.palette;
    QColor primary = palette.color(QPalette::Text);
    QColor secondary = UiTone::secondary(palette);
    QColor tertiary = UiTone::tertiary(palette);
    if (selected) {
        // On the selection the selected text, the lower lines faded as far as they still read.
        primary = UiTone::readableOn(palette.color(QPalette::HighlightedText), selection);
        QColor faded = primary;
        faded.setAlphaF(0.8f);
        secondary = UiTone::readableOn(faded, selection);
        tertiary = secondary;
    }

    const std::array<QFont, 5> fonts = lineFonts(option.font);
    int total = 0;
    for (const QFont& f : fonts)
        total += QFontMetrics(f).height();
    total += 4 * lineGap;
    const QRect r = option.rect;
    // Centres the text block but keeps the top padding: 80 points of text in a row of 100 start at
    // 10, and in a row of 80 they still start at 6.
    const int top = r.top() + std::max(vPad, (r.height() - total) / 2);

    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const QPixmap icon = m_icons.icon(folder.id, folder.pathDisplay, iconEdge, FolderRowText::showsWarning(summary),
                                      ratio, palette);
    // The pixmap is two points larger than iconEdge, and centring has to count them.
    p->drawPixmap(QPoint(r.left() + hPad, r.top() + (r.height() - iconEdge - 2) / 2), icon);

    const FolderTargetLine target = FolderRowText::targetLine(folder);
    const QStringList masked = lines(index);
    // Both versions are built so that the loop can compare them line by line and blend only those
    // that differ.
    const QStringList real = lines(index, true);
    // The key must be the folder id's toString() form, the same one the hover state is kept under.
    const double reveal = m_hover.reveal(folder.id.toString());
    const std::array<QColor, 5> colours{
        primary, secondary, target.missing && !selected ? UiTone::orange(palette) : secondary, tertiary, tertiary};
    // The same x and width as in pathLineRect().
    const int x = r.left() + hPad + iconEdge + 2 + iconGap;
    const int width = r.right() - hPad - x;
    int y = top;
    p->save();
    for (int i = 0; i < 5; ++i) {
        const QFontMetrics fm(fonts[i]);
        // The path keeps its start and end; the other lines their beginning.
        const Qt::TextElideMode mode = i == 4 ? Qt::ElideMiddle : Qt::ElideRight;
        p->setFont(fonts[i]);
        p->setPen(colours[i]);
        const QRect line(x, y, width, fm.height());
        // The name and the path show in place while the pointer rests on the row.
        PrivacyPaint::crossFade(*p, masked.at(i) != real.at(i), reveal, [&](bool pointed) {
            p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText((pointed ? real : masked).at(i), mode, width));
        });
        y += fm.height() + lineGap;
    }
    p->restore();
}

bool FolderRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const FolderListModel* model = listModel(index);
    // Help events other than tooltips, and rows of other models, are left to the base class.
    if (!model || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    // The path line's tooltip is the real path, also in privacy mode: pointing at it is how the
    // user asks to see it.
    if (pathLineRect(option.rect, option.font).contains(event->pos()))
        tip = model->folder(index.row()).pathDisplay;
    else
        tip = model->shownAlert(index.row()).value_or(QString());
    // Hiding the tip here removes one left over from another part of the list.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Passing the row's rectangle makes Qt hide the tip once the pointer leaves the row.
        QToolTip::showText(event->globalPos(), UiStyle::plainToolTip(tip), view->viewport(), option.rect);
    }
    return true;
}

} // namespace quillmer
