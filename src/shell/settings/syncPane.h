#pragma once

#include "model/authSession.h"
#include "model/linkProbeReport.h"
#include "model/syncProfile.h"
#include "model/syncTargetInfo.h"

#include <QWidget>

#include <optional>
#include <utility>

class QPushButton;

namespace quillmer {

class AppModel;
class FormLabel;
class FormSection;
class LinkProbeReportBlock;

// The sync section of the settings window: what the control plane handed down in the profile
// (default target, limits, authorised targets), the last sync time and a refresh, and the link
// probe with its status line and report. It owns no state: it redraws from the model.
class SyncPane : public QWidget {
    Q_OBJECT
public:
    explicit SyncPane(AppModel& model, QWidget* parent = nullptr);

    // The profile's rows (label, value), in order; "控制面" only when the profile names one.
    static QList<std::pair<QString, QString>> syncProfileRows(const SyncProfile& profile);
    // "不可选", "在线", "已停用" or "离线".
    static QString targetStateText(const SyncTargetInfo& target);
    static bool canProbeLinks(const std::optional<AuthSession>& session, const std::optional<SyncProfile>& profile);
    // False only for a report that is there and ok.
    static bool probeStatusIsWarning(const std::optional<LinkProbeReport>& report);
    // "上次同步": abbreviated date and the time of day in the locale's form.
    static QString syncTimeText(const QDateTime& when, const QLocale& locale = QLocale());

    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* probeButton() const { return m_probe; }
    FormLabel* probeStatus() const { return m_status; }
    LinkProbeReportBlock* reportBlock() const { return m_report; }

private:
    void rebuildProfile();
    void refreshLinks();
    QWidget* targetRow(const SyncTargetInfo& target);

    AppModel& m_model;
    FormSection* m_profileSection;
    FormSection* m_linkSection;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_probe;
    FormLabel* m_status;
    LinkProbeReportBlock* m_report = nullptr;
};

} // namespace quillmer
