/*
 * The common base of the sheets that choose a folder's sync target. Its state is the target list,
 * the selected key, the loading flag and the error text; refresh() derives the visible page, the
 * footer and the button from them, so whatever changes the state calls it afterwards. Showing the
 * sheet starts load(), a coroutine that fetches the list and lets the subclass choose through
 * applyLoaded(). A generation counter, raised on each show and hide, makes a late result harmless
 * to a sheet that has moved on.
 */
#include "ui/main/folderTargetSheet.h"

#include "app/appModel.h"
#include "app/folderTargetChoice.h"
#include "model/syncTargetListUtil.h"
#include "ui/kit/privacySource.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/dramaSeriesBox.h"
#include "ui/main/folderSheetStyle.h"
#include "ui/main/syncTargetPickerList.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillmer {

namespace Style = FolderSheetStyle;

namespace {

// The values are the page indexes in m_body, so they must keep the order in which the constructor
// adds the pages.
enum Page { loadingPage, emptyPage, listPage };

// The "server.rack" symbol: three stacked units with their lights.
QPixmap serverRackSymbol(const QColor& color, int size, qreal ratio)
{
    // The pixmap is sized in device pixels but painted in logical ones: size 36 at ratio 2 gives
    // 72 × 72 pixels, while all coordinates below still run from 0 to 36.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = size * 0.26;
    const double gap = size * 0.06;
    const double width = size * 0.86;
    const double left = (size - width) / 2;
    // Centres the stack vertically. At size 36 a unit is 9.36 high and a gap 2.16, together 32.4,
    // so the top is 1.8; the outline is 2 wide and reaches 1 beyond the box, which still fits into
    // the pixmap.
    double top = (size - (3 * unit + 2 * gap)) / 2;
    for (int i = 0; i < 3; ++i) {
        const QRectF box(left, top, width, unit);
        // The outline is a eighteenth of the size but at least 1.5 wide, a floor that applies to
        // sizes below 27.
        p.setPen(QPen(color, std::max(1.5, size / 18.0)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, unit * 0.25, unit * 0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double dot = unit * 0.22;
        p.drawEllipse(QPointF(box.left() + unit * 0.45, box.center().y()), dot, dot);
        // The bar starts 38 % of the width before the right edge and is 26 % long, which leaves 12
        // % free. Its corner radius is half its height, so the ends are round.
        p.drawRoundedRect(QRectF(box.right() - width * 0.38, box.center().y() - dot * 0.5, width * 0.26, dot),
                          dot * 0.5, dot * 0.5);
        top += unit + gap;
    }
    return pixmap;
}

// The rack symbol over the empty page, drawn in the secondary tone of the palette it stands on.
class RackSymbol : public QWidget {
public:
    explicit RackSymbol(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Drawn afresh at each paint and not cached, so a new palette or a move to a screen with
        // another pixel ratio needs no extra handling.
        p.drawPixmap(0, 0, serverRackSymbol(UiTone::secondary(palette()), width(), devicePixelRatioF()));
    }
};

// Style::style switches the label to plain text, so markup in a title or an error message is shown
// literally.
QLabel* makeLabel(const QString& text, const QFont& font, const UiStyle::Tone& tone, bool wraps, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    Style::style(*label, font, tone, wraps);
    return label;
}

} // namespace

// Builds the controls but does not call refresh(): that asks notice() and primaryEnabled(), which
// are pure virtual and cannot be called while the base is being constructed. The first refresh
// comes with showEvent.
FolderTargetSheet::FolderTargetSheet(AppModel& app, const QString& title, const QString& primaryText,
                                     bool explainedSeries, QWidget* parent)
    : QDialog(parent)
    , m_app(app)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 460);
    resize(640, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    auto* titleLabel = makeLabel(title, TypeScale::title2(font(), QFont::DemiBold), {}, false, this);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    header->addWidget(titleLabel);
    header->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default, so a focused cancel button would take the Return
    // key; switched off, Return stays with the primary button.
    cancel->setAutoDefault(false);
    // reject() hides the sheet, and hideEvent then invalidates a load that is still running.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    outer->addLayout(header);

    // Body.
    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("sheetBody"));
    m_body->addWidget(buildLoadingPage());
    m_body->addWidget(buildEmptyPage());
    m_body->addWidget(buildListPage(explainedSeries));
    outer->addWidget(m_body, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);

    // Footer: the notice line above the button row.
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 10, 16, 12);
    footer->setSpacing(6);
    m_notice = makeLabel(QString(), TypeScale::caption(font()), UiTone::secondary, true, this);
    m_notice->setObjectName(QStringLiteral("footerNotice"));
    footer->addWidget(m_notice);
    auto* row = new QHBoxLayout;
    m_error = makeLabel(QString(), TypeScale::caption(font()), UiTone::red, true, this);
    m_error->setObjectName(QStringLiteral("footerError"));
    // Room for two lines and a little slack (a line spacing of 16 gives 34), so a long message
    // cannot grow the footer at the cost of the body.
    m_error->setMaximumHeight(QFontMetrics(m_error->font()).lineSpacing() * 2 + 2);
    row->addWidget(m_error, 1);
    m_primary = new QPushButton(primaryText, this);
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, this, [this] { primaryClicked(); });
    row->addWidget(m_primary, 0, Qt::AlignRight | Qt::AlignVCenter);
    footer->addLayout(row);
    outer->addLayout(footer);

    // The order matters: setSelectedKey passes the key to the picker through refresh, and
    // revealChosen then reads the picker's current card. The connections stand at the end because
    // buildListPage creates both senders.
    connect(m_picker, &SyncTargetPickerList::picked, this, [this](const QString& key) {
        setSelectedKey(key);
        revealChosen();
    });
    // The subclass may base its notice or the state of its button on the series box, so both are
    // asked for again.
    connect(m_series, &DramaSeriesBox::changed, this, [this] { refresh(); });
}

QWidget* FolderTargetSheet::buildLoadingPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* bar = new QProgressBar(page);
    // An empty range turns the bar into a busy indicator, as the load reports no progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setMaximumHeight(6);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    auto* label = makeLabel(QStringLiteral("加载可选目标…"), font(), UiTone::secondary, false, page);
    label->setObjectName(QStringLiteral("loadingLabel"));
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

QWidget* FolderTargetSheet::buildEmptyPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* symbol = new RackSymbol(page);
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    // Stays empty until refresh fills it with the error text or the default sentence.
    m_emptyHeadline = makeLabel(QString(), font(), UiTone::secondary, true, page);
    m_emptyHeadline->setObjectName(QStringLiteral("emptyHeadline"));
    m_emptyHeadline->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_emptyHeadline);
    auto* help = makeLabel(QStringLiteral("请在 admin「Mac 同步账号」里配置允许的节点、目录与 category（空=长视频，"
                                          "duanshipin=短视频）；改完后本机点「刷新配置」同步下来。"),
                           TypeScale::caption(font()), UiTone::tertiary, true, page);
    help->setAlignment(Qt::AlignHCenter);
    layout->addWidget(help);
    layout->addStretch(1);
    return page;
}

QWidget* FolderTargetSheet::buildListPage(bool explainedSeries)
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("targetScroll"));
    // The content follows the width of the viewport, which is why no horizontal scroll bar is
    // needed; the vertical one is always on, so the cards do not change width when the content
    // outgrows the page.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(m_scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(16);
    m_picker = new SyncTargetPickerList(content);
    layout->addWidget(m_picker);
    m_series = new DramaSeriesBox(explainedSeries ? DramaSeriesBox::Form::explained : DramaSeriesBox::Form::bare,
                                  PrivacySource::of(m_app), content);
    layout->addWidget(m_series);
    // Keeps the cards and the series box at the top when they are shorter than the page.
    layout->addStretch(1);
    m_scroll->setWidget(content);
    return m_scroll;
}

void FolderTargetSheet::setIntro(QWidget* intro)
{
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // The outer layout holds header (0), body (1), divider (2) and footer (3), so inserting at 1
    // moves the body down to 2. The index is not advanced, so a second intro would land above the
    // first.
    outer->insertWidget(m_introIndex, intro);
}

std::optional<SyncTargetInfo> FolderTargetSheet::selected() const
{
    // Looked up at each call and not stored, so after a reload the same key yields the newly
    // loaded data.
    return FolderTargetChoice::find(m_targets, m_selectedKey);
}

void FolderTargetSheet::setSelectedKey(const std::optional<QString>& key)
{
    m_selectedKey = key;
    refresh();
}

void FolderTargetSheet::setErrorText(const std::optional<QString>& text)
{
    m_errorText = text;
    refresh();
}

void FolderTargetSheet::refresh()
{
    // Loading is tested first, because during a load m_targets is still empty or holds the list
    // from the previous showing.
    m_body->setCurrentIndex(m_loading ? loadingPage : m_targets.isEmpty() ? emptyPage : listPage);
    // After an empty load the error text is "没有可选目标", so the headline says that and the footer
    // stays silent; the default sentence appears only when no error text is set.
    m_emptyHeadline->setText(m_errorText.value_or(QStringLiteral("管理员尚未授权任何目标")));
    m_picker->setSelectedKey(m_selectedKey);
    // The footer's error line speaks only beside a list; without targets the headline says it.
    const bool showError = m_errorText && !m_targets.isEmpty();
    m_error->setText(showError ? *m_errorText : QString());
    m_error->setVisible(showError);
    const std::optional<Notice> line = notice();
    m_notice->setVisible(line.has_value());
    if (line) {
        m_notice->setText(line->text);
        UiStyle::setTone(*m_notice, line->warns ? UiTone::Role::orange : UiTone::Role::secondary);
    }
    // Asked during a load too, with no check added here, so a subclass that needs a finished load
    // has to test isLoading() itself.
    m_primary->setEnabled(primaryEnabled());
}

void FolderTargetSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; the sheet was never closed, so its list and choice stay.
    if (event->spontaneous())
        return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_errorText.reset();
    refresh();
    // The coroutine starts at once and goes on after the returned task is dropped. Refreshing
    // first puts the loading page up before it runs.
    load(generation);
}

void FolderTargetSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        ++m_generation;
}

QCoro::Task<> FolderTargetSheet::load(quint64 generation)
{
    // The sheet or the model can be destroyed while the coroutine is suspended, so both are held
    // by guarded pointers.
    QPointer<FolderTargetSheet> self(this);
    QPointer<AppModel> app(&m_app);
    const QList<SyncTargetInfo> list = co_await app->loadSyncTargets(true);
    // The null check on self has to come first, as no member may be touched before it is known
    // that the sheet still exists.
    if (!self || !app || self->m_generation != generation)
        co_return;
    const QList<SyncTargetInfo> unique = SyncTargetListUtil::uniqueAuthorizedTargets(list);
    // The list and the picker's cards are in place before applyLoaded, so the subclass can select
    // a key right away. m_loading is still true then, so a refresh it triggers keeps the loading
    // page, and the page changes once, at the refresh below.
    m_targets = unique;
    m_picker->setTargets(unique);
    applyLoaded(unique);
    // Set after applyLoaded, so for an empty list this text replaces whatever error the subclass
    // may have set.
    if (unique.isEmpty())
        m_errorText = QStringLiteral("没有可选目标");
    m_loading = false;
    refresh();
    if (!unique.isEmpty()) {
        m_picker->setFocus(Qt::OtherFocusReason);
        // Once the cards are laid out, scroll the chosen one into view.
        QTimer::singleShot(0, this, [this] { revealChosen(); });
    }
}

void FolderTargetSheet::revealChosen()
{
    const int row = m_picker->currentIndex().row();
    if (row < 0)
        return;
    const QRect card = m_picker->cardRect(row);
    // The card's rectangle is in the picker's coordinates, but ensureVisible expects those of the
    // scrolled content. The vertical margin of half a card plus 8 brings in the whole card: with a
    // centre at 200 and a height of 60 the margin is 38, so 162 to 238 becomes visible around the
    // card's 170 to 230.
    const QPoint inContent = m_picker->mapTo(m_scroll->widget(), card.center());
    m_scroll->ensureVisible(inContent.x(), inContent.y(), 0, card.height() / 2 + 8);
}

} // namespace quillmer
