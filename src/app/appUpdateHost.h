#pragma once

#include "system/updatePromptHost.h"

namespace quillmer {

class AppModel;

// The model as the update prompts' host: the main window and the alerts go through the model's
// system hooks, failures become its error message.
class AppUpdateHost : public UpdatePromptHost {
public:
    explicit AppUpdateHost(AppModel& model)
        : m_model(model)
    {
    }

    void activateMainWindow() override;
    void presentSystemAlert(const QString& title, const QString& message) override;
    QCoro::Task<bool> confirmUpdate(const QString& title, const QString& message, const QString& accept,
                                    const QString& later) override;
    void reportError(const QString& message) override;

private:
    AppModel& m_model;
};

} // namespace quillmer
