#pragma once

#include "model/shareConfigIO.h"
#include "shell/settings/syncPane.h"
#include "shell/settingsSection.h"
#include "system/launchAtLogin.h"

#include <QMap>
#include <QWidget>

#include <optional>

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace quillmer {

class AccountPane;
class AppModel;
class GeneralPane;
class UploadPane;

// The settings window: a sidebar of the four sections beside the selected section's pane in a
// scrolled detail. The window's title is the selected section's title; every new window starts
// on the account section.
//
// Two forms: the settings window of its own (no close bar, at least 640 × 420), and the sheet
// the main window opens (showsCloseButton: a bar "设置" with "关闭" over the sidebar, Escape
// closes it, at least 640 × 480; signing out closes it too). The sheet is window-modal over its
// parent; the host shows it and learns of its end through closed().
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // What the panes take from outside the shell.
    struct Hooks {
        // Answers in place of the save and open dialogs of the share configuration; none: the
        // dialogs.
        ShareConfigIO::ChooseFile chooseFile;
        // Where launch at login registers; none: the running client's.
        std::optional<LaunchAtLogin::Setup> launchAtLogin;
    };

    SettingsWindow(AppModel& model, bool showsCloseButton, QWidget* parent = nullptr, Hooks hooks = {});

    bool showsCloseButton() const { return m_closeButton != nullptr; }
    // The close bar's button; none without the close bar.
    QPushButton* closeButton() const { return m_closeButton; }

    SettingsSection section() const { return m_section; }
    void setSection(SettingsSection section);
    // The pane's host widget (the scrolled content of the section).
    QWidget* paneHost(SettingsSection section) const { return m_panes.value(section); }
    QListWidget* sidebar() const { return m_sidebar; }

    AccountPane& accountPane() const { return *m_account; }
    GeneralPane& generalPane() const { return *m_general; }
    UploadPane& uploadPane() const { return *m_upload; }
    SyncPane& syncPane() const { return *m_sync; }

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* closeBar();

    SettingsSection m_section = SettingsSection::account;
    QPushButton* m_closeButton = nullptr;
    QListWidget* m_sidebar;
    QStackedWidget* m_detail;
    QMap<SettingsSection, QWidget*> m_panes;
    AccountPane* m_account;
    GeneralPane* m_general;
    UploadPane* m_upload;
    SyncPane* m_sync;
};

} // namespace quillmer
