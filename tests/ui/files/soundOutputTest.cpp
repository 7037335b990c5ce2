// The desktop's sound output misbehaving under a playing video: a sound server that stops
// answering as it is opened, and a device that opens but fails on its way to paused or playing.
// The test stands in for them with a sound sink of its own, registered above every installed one,
// so the desktop's output (autoaudiosink) picks it.
#include "support/tempDir.h"
#include "testClip.h"
#include "ui/files/pipelineThread.h"
#include "ui/files/videoFrameView.h"
#include "ui/files/videoPlayerPane.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QTest>

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quillmer {
namespace {

enum class Device { plays, hangsOnOpening, failsAtPaused, failsAtPlaying };

std::atomic<Device> device = Device::plays;
// How many times the device failed as it was told to.
std::atomic_int failures = 0;
// Opening waits for this while the device hangs.
std::mutex answerLock;
std::condition_variable answered;
bool answering = true;

void setAnswering(bool answer)
{
    const std::lock_guard guard(answerLock);
    answering = answer;
    answered.notify_all();
}

struct TestSoundSink {
    GstBaseSink parent;
};
struct TestSoundSinkClass {
    GstBaseSinkClass parent;
};

GstElementClass* parentClass = nullptr;

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    const Device now = device;
    bool fails = false;
    switch (transition) {
    case GST_STATE_CHANGE_NULL_TO_READY:
        if (now == Device::hangsOnOpening) {
            std::unique_lock guard(answerLock);
            answered.wait(guard, [] { return answering; });
        }
        break;
    case GST_STATE_CHANGE_READY_TO_PAUSED:
        fails = now == Device::failsAtPaused;
        break;
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        fails = now == Device::failsAtPlaying;
        break;
    default:
        break;
    }
    if (fails) {
        ++failures;
        GST_ELEMENT_ERROR(element, RESOURCE, OPEN_WRITE, ("The sound device went away"), ("test device"));
        return GST_STATE_CHANGE_FAILURE;
    }
    return parentClass->change_state(element, transition);
}

GstFlowReturn render(GstBaseSink*, GstBuffer*)
{
    return GST_FLOW_OK;
}

void classInit(gpointer klass, gpointer)
{
    parentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Test sound device", "Sink/Audio",
                                          "A sound output the test makes hang or fail", "quillmer");
    static GstStaticPadTemplate sinkPad = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                                  GST_STATIC_CAPS("audio/x-raw"));
    gst_element_class_add_static_pad_template(element, &sinkPad);
    element->change_state = &changeState;
    GST_BASE_SINK_CLASS(klass)->render = &render;
}

// Registers the test's sound device above every installed one, once per process.
bool registerDevice()
{
    static const bool registered = [] {
        gst_init(nullptr, nullptr);
        GTypeInfo info{};
        info.class_size = sizeof(TestSoundSinkClass);
        info.class_init = &classInit;
        info.instance_size = sizeof(TestSoundSink);
        const GType type = g_type_register_static(GST_TYPE_BASE_SINK, "QuillmerTestSoundSink", &info, GTypeFlags(0));
        return gst_element_register(nullptr, "quillmertestsoundsink", GST_RANK_PRIMARY + 100, type) == TRUE;
    }();
    return registered;
}

class SoundOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is installed by scripts/install-deps";
        ASSERT_TRUE(registerDevice());
        clip = test::makeSoundClip(dir, QStringLiteral("tone.mp4"), 1.5);
        ASSERT_FALSE(clip.isEmpty());
    }
    void TearDown() override
    {
        setAnswering(true);
        device = Device::plays;
    }

    // Plays the clip in a pane of its own; true when it played to its end with pictures and
    // without a failure.
    bool playsThrough(const char* what)
    {
        SCOPED_TRACE(what);
        VideoPlayerPane pane;
        pane.resize(320, 240);
        pane.show();
        pane.load(clip, true);
        const bool ended = QTest::qWaitFor([&] { return pane.hasEnded() || pane.failure(); }, 20000);
        EXPECT_FALSE(pane.failure().has_value()) << qPrintable(pane.failure().value_or(QString()));
        EXPECT_FALSE(pane.videoView()->frame().isNull());
        return ended && pane.hasEnded() && !pane.failure();
    }

    test::TempDir dir;
    QString clip;
};

// The server does not answer as the output opens: the videos play without sound, the second at
// once (the first asking still unanswered), and the asking thread ends once the server answers.
TEST_F(SoundOutput, AServerThatDoesNotAnswerHoldsUpNoVideo)
{
    device = Device::hangsOnOpening;
    setAnswering(false);
    EXPECT_TRUE(playsThrough("first video"));
    EXPECT_TRUE(playsThrough("second video"));
    // The players' threads end; the asking one waits for the server.
    EXPECT_TRUE(QTest::qWaitFor([] { return PipelineThread::running() == 1; }, 10000))
        << PipelineThread::running() << " pipeline threads run";
    setAnswering(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return PipelineThread::running() == 0; }, 10000));
}

// The lines the player logs as its pipeline moves to the silent sink.
QAtomicInt fallBacks = 0;
QtMessageHandler previousHandler = nullptr;

void countFallBacks(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(u"playing on without sound from"))
        ++fallBacks;
    previousHandler(type, context, text);
}

// A device that opens but fails later: the video plays on without sound. The device failed, and
// the pipeline moved to the silent sink, for each video.
TEST_F(SoundOutput, ADeviceThatFailsAtPausedOrPlayingFallsBackToSilence)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillmer.ui.playback.gstreamer.info=true"));
    previousHandler = qInstallMessageHandler(&countFallBacks);
    for (const Device failing : {Device::failsAtPaused, Device::failsAtPlaying}) {
        const bool atPaused = failing == Device::failsAtPaused;
        SCOPED_TRACE(atPaused ? "failing at paused" : "failing at playing");
        device = failing;
        failures = 0;
        fallBacks = 0;
        EXPECT_TRUE(playsThrough(atPaused ? "failing at paused" : "failing at playing"));
        EXPECT_GE(failures.load(), 1) << "the failing device was not used";
        EXPECT_GE(fallBacks.loadRelaxed(), 1) << "the pipeline did not move to the silent sink";
    }
    qInstallMessageHandler(previousHandler);
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
} // namespace quillmer
