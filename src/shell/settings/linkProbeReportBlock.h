#pragma once

#include "model/linkProbeReport.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillmer {

// One link-probe report in the settings window: whether the links are usable and when they were
// probed, the transport and endpoint tasks will use, one row per probed endpoint, the ticket
// endpoints folded into a group, and "复制报告", which puts the report's plain text on the
// clipboard.
class LinkProbeReportBlock : public QWidget {
    Q_OBJECT
public:
    explicit LinkProbeReportBlock(QWidget* parent = nullptr);

    void setReport(const LinkProbeReport& report);
    const LinkProbeReport& report() const { return m_report; }

    // "任务将使用：QUIC · <endpoint>" when both the transport and the endpoint are known.
    static std::optional<QString> usedTransportText(const LinkProbeReport& report);
    // The items whose kind is not exactly "ticket_endpoint", and those whose kind is; in order.
    static QList<LinkProbeItem> mainProbeItems(const QList<LinkProbeItem>& items);
    static QList<LinkProbeItem> ticketEndpointItems(const QList<LinkProbeItem>& items);

    QPushButton* copyButton() const { return m_copy; }
    // The disclosure of the ticket endpoints; none when the report has none.
    QToolButton* ticketToggle() const { return m_ticketToggle; }
    void copyReport() const;

private:
    void rebuild();
    QWidget* itemRow(const LinkProbeItem& item);
    QWidget* ticketRow(const LinkProbeItem& item);

    LinkProbeReport m_report;
    QVBoxLayout* m_stack;
    QPushButton* m_copy = nullptr;
    QToolButton* m_ticketToggle = nullptr;
    bool m_ticketsExpanded = false;
};

} // namespace quillmer
