#pragma once

#include "ui/tasks/taskFileHooks.h"

#include <QUuid>

#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace quillmer {

class AppModel;

// "修改封面" wherever a task offers it: pick an image (a window-modal chooser, answered through
// a slot), then hand it to the model's cover replacement, which binds it and, for a delivered
// video, sends it.
namespace CoverChange {

// What the model answered: none when the cover is bound (and, where due, delivered), else the
// reason for the user ("无法读取所选图片", "未登录或上传引擎未就绪", ...).
using Done = std::function<void(const std::optional<QString>& failure)>;

// A cancelled picker ends here and calls nothing. `done` runs only while `receiver` still
// exists; the model finishes the change either way.
void run(AppModel& app, const QUuid& taskId, const TaskFileHooks& hooks, QWidget* dialogParent, QObject* receiver,
         Done done);

} // namespace CoverChange
} // namespace quillmer
