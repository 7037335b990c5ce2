#include "ui/tasks/coverChange.h"

#include "app/appModel.h"

#include <QPointer>

#include <QCoroTask>

namespace quillmer::CoverChange {
namespace {

QCoro::Task<> replace(QPointer<AppModel> app, QUuid taskId, QString imagePath, QPointer<QObject> receiver, Done done)
{
    if (!app) co_return;
    const std::optional<QString> failure = co_await app->replaceCover(taskId, imagePath);
    if (receiver && done) done(failure);
}

} // namespace

void run(AppModel& app, const QUuid& taskId, const TaskFileHooks& hooks, QWidget* dialogParent, QObject* receiver,
         Done done)
{
    const std::optional<QString> image = hooks.pickCover(dialogParent);
    if (!image) return;
    replace(QPointer<AppModel>(&app), taskId, *image, QPointer<QObject>(receiver), std::move(done));
}

} // namespace quillmer::CoverChange
