#pragma once

#include "ui/main/mainSyncView.h"

namespace quillmer {

class AppModel;

// The sheets and views the signed-in main screen hosts, each built from its own library: the
// settings sheet (here in the shell), the folder sheets, the task detail, the file browser with
// its consumer preview sheet.
MainSyncView::Hooks mainScreenHooks(AppModel& model);

} // namespace quillmer
