#include "shell/quitSequence.h"

#include "base/poolShutdown.h"
#include "ui/kit/mediaThumbnailLoader.h"

#include <QApplication>
#include <QThreadPool>
#include <QWidget>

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
    const bool globalPoolDone = PoolShutdown::drain(*QThreadPool::globalInstance());
    if (globalPoolDone && !PoolShutdown::leftRunning())
        return;
    // The application object would wait for the global pool for good, and a thread left
    // running could wake into what is being torn down: the process ends here, with the
    // settings written (the task list was written when the quit began).
    defaults.waitForWrites();
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace quillmer::QuitSequence
