#pragma once

#include "app/appFixture.h"
#include "model/syncTask.h"

#include <gtest/gtest.h>

namespace quillmer::test {

// The simulator and a client's stored state (AppFixture), with the update site on the
// simulator too ("/site", nothing served unless a test serves a manifest), so no check leaves
// the machine.
class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;

    static SyncTask task(SyncTaskStatus status, double speedBps = 0, bool paused = false);
    // Serves a manifest offering version 2.1.0 with the given notes.
    void serveUpdate(const QString& notes);
    int manifestRequests() const;

    AppFixture fixture;
};

} // namespace quillmer::test
