#pragma once

#include <QString>

#include <QCoroTask>

namespace quillmer {

// What the update prompts need of the application model and its windows. The model implements
// it; the alerts are window-modal and run no event loop of their own: the one-button alert
// returns at once, the offer answers later.
class UpdatePromptHost {
public:
    virtual ~UpdatePromptHost() = default;

    // Brings the main window forward.
    virtual void activateMainWindow() = 0;
    // An alert with one button.
    virtual void presentSystemAlert(const QString& title, const QString& message) = 0;
    // An alert offering the update; true when `accept` was chosen. The strings are read before
    // the task first waits.
    virtual QCoro::Task<bool> confirmUpdate(const QString& title, const QString& message, const QString& accept,
                                            const QString& later) = 0;
    // The model's error message, shown to the user.
    virtual void reportError(const QString& message) = 0;
};

} // namespace quillmer
