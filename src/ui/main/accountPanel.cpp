/*
 * Builds the account block and mirrors AppModel's published state in it. The constructor makes the
 * widgets and wires them up; after that refresh() rewrites the texts whenever one of six model
 * signals fires. The buttons write no label themselves: they call the model or emit
 * settingsRequested, and results come back through those signals. The account symbol is a pixmap
 * with its colour baked in, so it is kept apart from refresh() and painted again when the palette
 * changes.
 */
#include "ui/main/accountPanel.h"

#include "app/appModel.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiStyle.h"
#include "ui/kit/uiTone.h"
#include "ui/main/accountPanelText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmer {

namespace {

// The account symbol: a person in a filled circle.
QPixmap personIcon(const QColor& color, int edge, qreal ratio)
{
    // Sized in device pixels but drawn in logical ones: edge 24 at ratio 2 gives a 48x48 pixmap,
    // while the painter still works in 0 to 24.
    QPixmap pixmap(QSize(edge, edge) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it has to be cleared before the disc is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, edge, edge));
    // From here shapes erase instead of paint: head and shoulders become transparent holes in the
    // disc, and whatever lies behind the label shows through without its colour being known here.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // The figure is laid out on a 24-unit grid. At edge 36, u is 1.5, so the head is 10.5 wide and
    // starts at x 12.75.
    const qreal u = edge / 24.0;
    p.drawEllipse(QRectF(8.5 * u, 5 * u, 7 * u, 7 * u));
    QPainterPath shoulders;
    shoulders.moveTo(5 * u, 19.5 * u);
    shoulders.cubicTo(6.5 * u, 14.5 * u, 17.5 * u, 14.5 * u, 19 * u, 19.5 * u);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    return pixmap;
}

QPushButton* smallButton(const QString& title, const QString& name, const QString& help, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setToolTip(help);
    QFont f = TypeScale::caption(parent->font());
    button->setFont(f);
    return button;
}

} // namespace

AccountPanel::AccountPanel(AppModel& app, QWidget* parent)
    : QWidget(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("accountPanel"));
    // A child widget paints no background by default. UiTone makes its text tones readable against
    // Window and Base, so the panel fills itself with Window.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    m_account = new QPushButton(this);
    m_account->setObjectName(QStringLiteral("accountButton"));
    m_account->setFlat(true);
    m_account->setToolTip(QStringLiteral("打开账号与设置"));
    auto* accountRow = new QHBoxLayout(m_account);
    accountRow->setContentsMargins(2, 2, 2, 2);
    accountRow->setSpacing(8);
    m_symbol = new QLabel(m_account);
    accountRow->addWidget(m_symbol);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_title = UiStyle::plainLabel(QString(), m_account);
    m_title->setObjectName(QStringLiteral("accountTitle"));
    m_title->setFont(TypeScale::headline(font()));
    names->addWidget(m_title);
    m_username = UiStyle::plainLabel(QString(), m_account);
    m_username->setObjectName(QStringLiteral("accountUsername"));
    m_username->setFont(TypeScale::caption(font()));
    UiStyle::setTone(*m_username, UiTone::Role::secondary);
    names->addWidget(m_username);
    accountRow->addLayout(names, 1);
    // The labels cover the button, so they let the mouse through and the button itself gets hover
    // and clicks across the whole row.
    for (QLabel* label : {m_symbol, m_title, m_username})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button takes its size hint from its own text, here empty, and not from a layout
    // placed inside it, so the height is set by hand. Line heights of 18 and 14 give 42: the two
    // lines, 6 for spacing and margins, and 4 spare.
    m_account->setMinimumHeight(QFontMetrics(m_title->font()).height() + QFontMetrics(m_username->font()).height()
                                + 10);
    connect(m_account, &QPushButton::clicked, this, &AccountPanel::settingsRequested);
    column->addWidget(m_account);

    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    const auto infoLine = [&](const QString& name) {
        QLabel* label = UiStyle::plainLabel(QString(), this);
        label->setObjectName(name);
        label->setFont(TypeScale::caption2(font()));
        UiStyle::setTone(*label, UiTone::Role::secondary);
        // Ignoring the text's width keeps a long node id or status message from forcing the
        // sidebar wider.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        info->addWidget(label);
        return label;
    };
    m_node = infoLine(QStringLiteral("accountNodeLine"));
    m_link = infoLine(QStringLiteral("accountLinkLine"));
    m_sync = infoLine(QStringLiteral("accountSyncLine"));
    column->addLayout(info);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton* refreshButton = smallButton(
        QStringLiteral("刷新配置"), QStringLiteral("refreshProfileButton"),
        QStringLiteral("从服务端拉取 Mac 同步账号的节点/目录/分类；admin 改完 category 后点这里同步"), this);
    connect(refreshButton, &QPushButton::clicked, this, [this] { m_app.refreshProfile(true); });
    actions->addWidget(refreshButton);
    QPushButton* probe = smallButton(QStringLiteral("检测链路"), QStringLiteral("probeLinksButton"),
                                     QStringLiteral("探测节点全部上传链路并预热任务可用通道"), this);
    connect(probe, &QPushButton::clicked, this, [this] { m_app.probeUploadLinks(true); });
    actions->addWidget(probe);
    m_settings = smallButton(QStringLiteral("设置"), QStringLiteral("settingsButton"),
                             QStringLiteral("账号管理与同步配置"), this);
    connect(m_settings, &QPushButton::clicked, this, &AccountPanel::settingsRequested);
    actions->addWidget(m_settings);
    actions->addStretch();
    column->addLayout(actions);

    // The braced list compiles only while these signals share one signature; a signal with other
    // parameters needs its own connect.
    for (auto signal : {&AppModel::sessionChanged, &AppModel::profileChanged, &AppModel::linkProbeReportChanged,
                        &AppModel::linkProbeStatusMessageChanged, &AppModel::lastProfileSyncedAtChanged,
                        &AppModel::profileStatusMessageChanged})
        connect(&app, signal, this, &AccountPanel::refresh);
    // Signals report later changes only, so the state the model already holds is read once here,
    // after all the labels exist.
    refresh();
    paintSymbol();
}

void AccountPanel::paintSymbol()
{
    // A palette event can arrive while the constructor is still running, before the symbol label
    // is made.
    if (!m_symbol)
        return;
    const int edge = QFontMetrics(TypeScale::title2(font())).height();
    m_symbol->setPixmap(personIcon(UiTone::secondary(palette()), edge, devicePixelRatioF()));
}

void AccountPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The pixmap keeps the colour it was painted with, so a switch between light and dark needs a
    // new one.
    if (event->type() == QEvent::PaletteChange)
        paintSymbol();
}

void AccountPanel::setCanOpenSettings(bool on)
{
    m_settings->setVisible(on);
    // Where the row opens nothing it takes no clicks and no focus, but keeps its look (a
    // disabled button would grey the account's name).
    m_account->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    // Blocking the mouse alone would leave the row reachable with Tab and pressable with the space
    // bar.
    m_account->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    m_account->setToolTip(on ? QStringLiteral("打开账号与设置") : QString());
}

// Sets every text anew from the model and keeps nothing between calls, so it may run at any time
// after construction and the order of the signals doesn't matter.
void AccountPanel::refresh()
{
    const std::optional<AuthSession>& session = m_app.session();
    const std::optional<SyncProfile>& profile = m_app.profile();
    const QString title = AccountPanelText::accountTitle(session, profile);
    m_title->setText(QFontMetrics(m_title->font()).elidedText(title, Qt::ElideRight, 240));
    m_title->setToolTip(UiStyle::plainToolTip(title));
    const std::optional<QString> username = AccountPanelText::accountUsername(session, profile);
    // Without a username the text below is a lone "@", so the line is hidden and not just emptied.
    m_username->setVisible(username.has_value());
    m_username->setText(QStringLiteral("@") + username.value_or(QString()));
    m_node->setText(QStringLiteral("账号默认节点 ") + AccountPanelText::nodeLabel(profile));

    const std::optional<LinkProbeReport>& report = m_app.linkProbeReport();
    // A report wins over a status message, which shows only while there is no report; with
    // neither, the line goes away.
    if (report) {
        m_link->setText(AccountPanelText::linkProbeCaption(*report));
        UiStyle::setTone(*m_link, report->ok ? UiTone::Role::secondary : UiTone::Role::orange);
        m_link->show();
    } else if (const std::optional<QString>& status = m_app.linkProbeStatusMessage()) {
        m_link->setText(*status);
        // The tone is set again because an earlier failed report may have left this label orange.
        UiStyle::setTone(*m_link, UiTone::Role::secondary);
        m_link->show();
    } else {
        m_link->hide();
    }
    m_sync->setText(AccountPanelText::syncLine(m_app.lastProfileSyncedAt(), m_app.profileStatusMessage()));
}

} // namespace quillmer
