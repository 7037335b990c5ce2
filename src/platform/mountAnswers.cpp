#include "platform/mountAnswers.h"

#include <atomic>

namespace quillmer {
namespace {

std::atomic<MountAnswers*> made{nullptr};

} // namespace

MountAnswers& MountAnswers::instance()
{
    // Never destroyed: a thread of MountWork may post to it while the process ends.
    static MountAnswers* const notifier = [] {
        auto* n = new MountAnswers;
        made.store(n);
        return n;
    }();
    return *notifier;
}

void MountAnswers::post(const QString& mount)
{
    MountAnswers* notifier = made.load();
    if (!notifier)
        return;
    QMetaObject::invokeMethod(notifier, [notifier, mount] { emit notifier->answering(mount); }, Qt::QueuedConnection);
}

} // namespace quillmer
