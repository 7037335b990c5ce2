#pragma once

#include "shell/settingsSection.h"

#include <QMap>
#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace quillmer {

// The settings window: a sidebar of the four sections beside the selected section's pane. The
// window's title is the selected section's title. Each pane is an empty host the settings panes
// fill; the window starts on the account section.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    SettingsSection section() const { return m_section; }
    void setSection(SettingsSection section);
    // The pane's host widget, for the pane of `section` to lay itself out in.
    QWidget* paneHost(SettingsSection section) const { return m_panes.value(section); }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsSection m_section = SettingsSection::account;
    QListWidget* m_sidebar;
    QStackedWidget* m_detail;
    QMap<SettingsSection, QWidget*> m_panes;
};

} // namespace quillmer
