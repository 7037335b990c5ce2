/*
 * Joins the image picker to the model's cover replacement and passes the outcome back. run opens
 * the picker, and its answer starts the coroutine replace.
 */
#include "ui/tasks/coverChange.h"

#include "app/appModel.h"

#include <QPointer>

#include <QCoroTask>

namespace quillmer::CoverChange {
namespace {

// The parameters are taken by value because the coroutine outlives the call that started it. After
// the wait only receiver is tested, as app is not used again.
QCoro::Task<> replace(QPointer<AppModel> app, QUuid taskId, QString imagePath, QPointer<QObject> receiver, Done done)
{
    if (!app)
        co_return;
    const std::optional<QString> failure = co_await app->replaceCover(taskId, imagePath);
    if (receiver && done)
        done(failure);
}

} // namespace

void run(AppModel& app, const QUuid& taskId, const TaskFileHooks& hooks, QWidget* dialogParent, QObject* receiver,
         Done done)
{
    // The picker answers later: the receiver and the model may go meanwhile.
    QPointer<QObject> watched(receiver);
    QPointer<AppModel> model(&app);
    hooks.pickCover(dialogParent,
                    [model, taskId, watched, done = std::move(done)](const std::optional<QString>& image) {
                        if (!image || !model)
                            return;
                        replace(model, taskId, *image, watched, done);
                    });
}

} // namespace quillmer::CoverChange
