#include "shell/quitSequence.h"

#include "base/poolShutdown.h"
#include "node/eventStreamReader.h"
#include "platform/mountWork.h"
#include "ui/files/pipelineThread.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QApplication>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quillmer::QuitSequence {

void install()
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        // The window goes at once, whatever the threads still do.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
        PoolShutdown::beginQuit(patience);
    });
}

void finish(int exitCode, Defaults& defaults)
{
    MediaThumbnailLoader::dropShared();
    // The players went with the windows; their threads stop the pipelines meanwhile. Nothing of
    // the media framework may still run once exit handlers tear down what it uses.
    const bool pipelinesDone = PipelineThread::endAll(std::min(PoolShutdown::timeLeft(), patience));
    // Work on the user's files still queued is dropped; a job blocked on a mount that stopped
    // answering is not waited for past the deadline.
    const bool fileWorkDone = MountWork::endAll(std::min(PoolShutdown::timeLeft(), patience));
    // Event streams still open are closed; their readers' threads end at once unless a busy
    // machine keeps them from running, and are not waited for past the deadline.
    const bool streamsDone = EventStreamReader::endAll(std::min(PoolShutdown::timeLeft(), patience));
    const bool globalPoolDone = PoolShutdown::drain(*QThreadPool::globalInstance());
    // The settings asked to be written so far (the task list was when the quit began), and a
    // write that failed once more: waited for until the same deadline, so a settings folder on a
    // mount that stopped answering keeps the client no longer than any other file.
    const bool settingsDone = defaults.endWrites();
    if (pipelinesDone && fileWorkDone && streamsDone && globalPoolDone && settingsDone && !PoolShutdown::leftRunning())
        return;
    // The application object would wait for the global pool for good, and a thread left
    // running (a pool's job, a pipeline or a write blocked in a file system that stops
    // answering) could wake into what is being torn down: the process ends here.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace quillmer::QuitSequence
