#pragma once

#include "browserFixture.h"
#include "ui/files/localFileBrowserView.h"

#include <QSize>

#include <optional>

namespace quillmer::test {

// The files a screen of the browser shows in each upload state.
struct UploadStateFiles {
    QString uploading;
    QString failed;
    QString done;
    QString queued;
    // No task: the upload ledger's record marks it uploaded.
    QString ledger;
};

// The browser as the screens show it: a task for each file in its upload state (uploading part
// way, failed with the node's refusal, uploaded with its asset number and `doneSummary`, waiting)
// and the ledger's record, stored before the model starts; the pane over the fixture's folder,
// shown at `size`, with no consumer preview sheet and no switch to the task pane.
class BrowserScreen {
public:
    BrowserScreen(BrowserFixture& f, const UploadStateFiles& files, QSize size,
                  const std::optional<QString>& doneSummary = std::nullopt);

    AppModel& model;
    LocalFileBrowserView view;
};

} // namespace quillmer::test
