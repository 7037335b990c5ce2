#pragma once

#include "shellFixture.h"

#include "shell/settingsWindow.h"
#include "system/loginItemService.h"

#include <QWidget>

#include <memory>

namespace quillmer::test {

// The desktop's login-item registration, answering as a test sets it.
class FakeLoginItems : public LoginItemService {
public:
    QCoro::Task<Status> status() const override { co_return current; }
    QCoro::Task<bool> registerMainApp() override
    {
        if (!accepts)
            co_return false;
        current = afterRegistration;
        co_return true;
    }
    QCoro::Task<> unregisterMainApp() override
    {
        current = Status::notRegistered;
        co_return;
    }

    Status current = Status::notRegistered;
    bool accepts = true;
    Status afterRegistration = Status::enabled;
};

// A settings window over a model on the simulator, with the file dialogs answered by the test,
// launch at login registered in a private folder and the targets listed in the profile's order.
class SettingsTest : public ShellTest {
protected:
    SettingsTest();
    ~SettingsTest() override;

    SettingsWindow& open(bool sheet = false, QWidget* parent = nullptr);
    void closeWindow();

    // The path the next file dialog answers with; none: the user cancels.
    std::optional<QString> chosenPath;
    QList<ShareConfigIO::FileDialog> dialogs;
    FakeLoginItems loginItems;
    LaunchAtLogin::Setup launchSetup;
    // The main window a sheet opens over (declared first: it outlives the sheet).
    QWidget mainWindow;
    std::unique_ptr<SettingsWindow> window;
};

} // namespace quillmer::test
