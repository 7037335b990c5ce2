/*
 * Turns one probe report into a column of widgets, and rebuilds that column whole when the report
 * changes. setReport stores the report and calls rebuild, which empties the stack and then adds
 * the header, the transport line, a divider, the main rows and, last, the foldable ticket group.
 * The static functions pick texts and items without touching a widget. The stored report, the
 * outer layout and the fold state outlive a rebuild; the row widgets do not.
 */
#include "shell/settings/linkProbeReportBlock.h"

#include "shell/settings/settingsForm.h"
#include "shell/settings/statusGlyph.h"
#include "ui/kit/capsuleLabel.h"
#include "ui/kit/typeScale.h"
#include "ui/kit/uiTone.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmer {

namespace {

const QString ticketKind = QStringLiteral("ticket_endpoint");

// Empties the layout but keeps it. Nested layouts are walked too, because their widgets are
// children of the block and not of the layout: deleting the layout alone would leave them standing
// there.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden and unparented at once, so the old widget is off the block before new ones
            // come. The deletion waits for the event loop, which keeps a widget alive while one of
            // its own signals is being handled.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt hands over ownership of the item. For a nested layout the item is the layout
        // object itself, freed here once it is empty.
        delete item;
    }
}

} // namespace

// Needs both values; with either one unset there is no line. Only the transport is upper-cased:
// "quic" and "relay-a" give "任务将使用：QUIC · relay-a".
std::optional<QString> LinkProbeReportBlock::usedTransportText(const LinkProbeReport& report)
{
    if (!report.selectedTransport || !report.selectedEndpoint)
        return std::nullopt;
    return QStringLiteral("任务将使用：") + report.selectedTransport->toUpper() + QStringLiteral(" · ")
        + *report.selectedEndpoint;
}

// Negates the test of ticketEndpointItems, so an item lands in exactly one of the two lists and
// none is dropped.
QList<LinkProbeItem> LinkProbeReportBlock::mainProbeItems(const QList<LinkProbeItem>& items)
{
    QList<LinkProbeItem> main;
    for (const LinkProbeItem& item : items) {
        if (item.kind != ticketKind)
            main.append(item);
    }
    return main;
}

QList<LinkProbeItem> LinkProbeReportBlock::ticketEndpointItems(const QList<LinkProbeItem>& items)
{
    QList<LinkProbeItem> tickets;
    for (const LinkProbeItem& item : items) {
        if (item.kind == ticketKind)
            tickets.append(item);
    }
    return tickets;
}

LinkProbeReportBlock::LinkProbeReportBlock(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("linkProbeReportBlock"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 4, 0, 4);
    m_stack->setSpacing(8);
}

// An equal report leaves the widgets alone, and with them the focus and a text selection. Until
// the first rebuild m_copy is null; testing it lets a first report equal to the default one
// through, which would otherwise leave the block empty.
void LinkProbeReportBlock::setReport(const LinkProbeReport& report)
{
    if (report == m_report && m_copy)
        return;
    m_report = report;
    rebuild();
}

// Works from the stored report and not from the labels, so elision on screen does not shorten the
// copy.
void LinkProbeReportBlock::copyReport() const
{
    QGuiApplication::clipboard()->setText(m_report.plainTextReport(), QClipboard::Clipboard);
}

void LinkProbeReportBlock::rebuild()
{
    clearLayout(m_stack);
    // The old toggle is on its way to deletion, and a report without ticket endpoints makes no new
    // one. m_copy needs no reset, as each rebuild assigns it.
    m_ticketToggle = nullptr;

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new StatusGlyph(m_report.ok, true, 20), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new FormLabel(m_report.ok ? QStringLiteral("链路就绪") : QStringLiteral("链路不可用"),
                                    TypeScale::subheadline(QApplication::font(), QFont::DemiBold),
                                    UiTone::Role::primary));
    titles->addWidget(new FormLabel(SettingsForm::timeOfDay(m_report.probedAt.toLocalTime().time(), QLocale()),
                                    TypeScale::caption2(QApplication::font()), UiTone::Role::secondary));
    header->addLayout(titles);
    header->addStretch();
    m_copy = new QPushButton(QStringLiteral("复制报告"));
    m_copy->setObjectName(QStringLiteral("copyReportButton"));
    m_copy->setFont(TypeScale::caption(QApplication::font()));
    connect(m_copy, &QPushButton::clicked, this, &LinkProbeReportBlock::copyReport);
    header->addWidget(m_copy, 0, Qt::AlignVCenter);
    m_stack->addLayout(header);

    if (const std::optional<QString> used = usedTransportText(m_report)) {
        auto* line = new FormLabel(*used, TypeScale::caption(QApplication::font()), UiTone::Role::secondary);
        line->setObjectName(QStringLiteral("usedTransport"));
        line->elide(Qt::ElideMiddle);
        line->makeSelectable();
        m_stack->addWidget(line);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_stack->addWidget(divider);

    for (const LinkProbeItem& item : mainProbeItems(m_report.items))
        m_stack->addWidget(itemRow(item));

    const QList<LinkProbeItem> tickets = ticketEndpointItems(m_report.items);
    if (tickets.isEmpty())
        return;
    m_ticketToggle = new QToolButton;
    m_ticketToggle->setObjectName(QStringLiteral("ticketEndpointsToggle"));
    m_ticketToggle->setText(QStringLiteral("ticket 端点清单"));
    m_ticketToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ticketToggle->setAutoRaise(true);
    m_ticketToggle->setCheckable(true);
    m_ticketToggle->setFocusPolicy(Qt::StrongFocus);
    m_ticketToggle->setFont(TypeScale::caption(QApplication::font()));
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("ticketEndpoints"));
    auto* groupStack = new QVBoxLayout(group);
    groupStack->setContentsMargins(18, 0, 0, 0);
    groupStack->setSpacing(2);
    for (const LinkProbeItem& item : tickets)
        groupStack->addWidget(ticketRow(item));
    // The fold state is kept in the block because toggle and group are new objects after each
    // rebuild; a group the user opened is open again under the next report.
    const auto show = [this, group](bool expanded) {
        m_ticketsExpanded = expanded;
        m_ticketToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        group->setVisible(expanded);
    };
    m_ticketToggle->setChecked(m_ticketsExpanded);
    show(m_ticketsExpanded);
    connect(m_ticketToggle, &QToolButton::toggled, this, show);
    m_stack->addWidget(m_ticketToggle, 0, Qt::AlignLeft);
    m_stack->addWidget(group);
}

QWidget* LinkProbeReportBlock::itemRow(const LinkProbeItem& item)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("probeItemRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new StatusGlyph(item.ok, false, 13), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(
        new FormLabel(item.title(), TypeScale::caption(QApplication::font(), QFont::Medium), UiTone::Role::primary));
    if (item.selected) {
        auto* badge = new CapsuleLabel;
        badge->setObjectName(QStringLiteral("selectedBadge"));
        badge->setText(QStringLiteral("选用"));
        badge->setFont(TypeScale::caption2(QApplication::font(), QFont::DemiBold));
        badge->setFill(UiTone::Role::accent, 0.15);
        head->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Tests whether a latency is set, not whether it is above zero: a measured 0 shows as "0ms",
    // an unset one adds no label.
    if (item.latencyMs)
        head->addWidget(new FormLabel(QString::number(*item.latencyMs) + QStringLiteral("ms"),
                                      TypeScale::caption2(QApplication::font()), UiTone::Role::secondary));
    head->addStretch();
    text->addLayout(head);
    auto* endpoint = new FormLabel(item.endpoint, TypeScale::caption2(QApplication::font()), UiTone::Role::secondary);
    endpoint->elide(Qt::ElideMiddle);
    endpoint->makeSelectable();
    text->addWidget(endpoint);
    // Unset and empty are treated alike, so the row does not grow by the height of a blank label.
    if (item.detail && !item.detail->isEmpty()) {
        auto* detail = new FormLabel(*item.detail, TypeScale::caption2(QApplication::font()), UiTone::Role::tertiary);
        detail->setObjectName(QStringLiteral("probeItemDetail"));
        detail->elide(Qt::ElideRight);
        text->addWidget(detail);
    }
    // The stretch gives the text column all the width the glyph leaves, and the elided labels cut
    // their text to that width.
    line->addLayout(text, 1);
    return row;
}

QWidget* LinkProbeReportBlock::ticketRow(const LinkProbeItem& item)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ticketRow"));
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(2);
    // An unset role shows as a dash, so the name "a" gives "a · —"; a role that is set but empty
    // stays empty.
    stack->addWidget(new FormLabel(item.name + QStringLiteral(" · ") + item.role.value_or(QStringLiteral("—")),
                                   TypeScale::caption2(QApplication::font(), QFont::Medium), UiTone::Role::primary));
    auto* endpoint = new FormLabel(item.endpoint, TypeScale::caption2(QApplication::font()), UiTone::Role::secondary);
    endpoint->elide(Qt::ElideMiddle);
    endpoint->makeSelectable();
    stack->addWidget(endpoint);
    return row;
}

} // namespace quillmer
