#include "app/appUpdateHost.h"

#include "app/appModel.h"

namespace quillmer {

void AppUpdateHost::activateMainWindow()
{
    m_model.activateMainWindow();
}

void AppUpdateHost::presentSystemAlert(const QString& title, const QString& message)
{
    m_model.presentSystemAlert(title, message);
}

bool AppUpdateHost::confirmUpdate(const QString& title, const QString& message, const QString& accept,
                                  const QString& later)
{
    const SystemHooks& hooks = m_model.systemHooks();
    return hooks.confirmUpdate && hooks.confirmUpdate(title, message, accept, later);
}

void AppUpdateHost::reportError(const QString& message)
{
    m_model.setErrorMessage(message);
}

} // namespace quillmer
