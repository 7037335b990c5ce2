#pragma once

#include <QString>

namespace quillmer {

// What the update prompts need of the application model and its windows. The model implements
// it; the alerts are modal, so they answer before the call returns.
class UpdatePromptHost {
public:
    virtual ~UpdatePromptHost() = default;

    // Brings the main window forward.
    virtual void activateMainWindow() = 0;
    // A modal alert with one button.
    virtual void presentSystemAlert(const QString& title, const QString& message) = 0;
    // A modal alert offering the update; true when `accept` was chosen.
    virtual bool confirmUpdate(const QString& title, const QString& message, const QString& accept,
                               const QString& later) = 0;
    // The model's error message, shown to the user.
    virtual void reportError(const QString& message) = 0;
};

} // namespace quillmer
