/*
 * Passes the requests of the update prompts on to the application model, and answers a
 * confirmation with no when no hook is installed to ask the user.
 */
#include "app/appUpdateHost.h"

#include "app/appModel.h"

namespace quillmer {

namespace {

QCoro::Task<bool> declined()
{
    co_return false;
}

} // namespace

void AppUpdateHost::activateMainWindow()
{
    m_model.activateMainWindow();
}

void AppUpdateHost::presentSystemAlert(const QString& title, const QString& message)
{
    m_model.presentSystemAlert(title, message);
}

QCoro::Task<bool> AppUpdateHost::confirmUpdate(const QString& title, const QString& message, const QString& accept,
                                               const QString& later)
{
    const SystemHooks& hooks = m_model.systemHooks();
    // The hook's task is returned as it is; without the hook, declined supplies a finished one.
    if (hooks.confirmUpdate)
        return hooks.confirmUpdate(title, message, accept, later);
    return declined();
}

void AppUpdateHost::reportError(const QString& message)
{
    m_model.setErrorMessage(message);
}

} // namespace quillmer
