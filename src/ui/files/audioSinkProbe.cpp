#include "ui/files/audioSinkProbe.h"

#include "ui/files/pipelineThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillmer::AudioSinkProbe {
namespace {

// One asking of the sound server, shared by the pipeline that waits and the thread that asks.
struct Asking {
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    // The waiting pipeline took the silent sink instead; a late answer is let go.
    bool gaveUp = false;
    GstElement* output = nullptr;
};

// Askings that have not come back yet.
std::atomic_int unanswered = 0;

// The desktop's output opened to READY (the device and the server are reached) and closed
// again, so the pipeline opens it itself; null when it does not open.
GstElement* openDesktopOutput()
{
    GstElement* output = gst_element_factory_make("autoaudiosink", nullptr);
    if (!output)
        return nullptr;
    gst_object_ref_sink(output);
    const bool opens = gst_element_set_state(output, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(output, GST_STATE_NULL);
    if (opens)
        return output;
    gst_object_unref(output);
    return nullptr;
}

} // namespace

GstElement* silent()
{
    GstElement* nowhere = gst_element_factory_make("fakesink", nullptr);
    if (!nowhere)
        return nullptr;
    g_object_set(nowhere, "sync", TRUE, nullptr);
    return GST_ELEMENT(gst_object_ref_sink(nowhere));
}

bool isSilent(GstElement* sink)
{
    GstElementFactory* factory = gst_element_get_factory(sink);
    return factory && g_str_equal(GST_OBJECT_NAME(factory), "fakesink");
}

GstElement* openOrSilent()
{
    if (unanswered.load() > 0)
        return silent();
    // The thread ends after its one step, however late the server answers. Without one (too
    // many pipelines stuck), the sound goes nowhere.
    const std::unique_ptr<PipelineThread> thread = PipelineThread::start();
    if (!thread)
        return silent();
    auto asking = std::make_shared<Asking>();
    ++unanswered;
    thread->post([asking] {
        GstElement* output = openDesktopOutput();
        --unanswered;
        const std::lock_guard guard(asking->lock);
        if (asking->gaveUp) {
            if (output)
                gst_object_unref(output);
        } else {
            asking->output = output;
        }
        asking->done = true;
        asking->answered.notify_all();
    });
    std::unique_lock guard(asking->lock);
    if (!asking->answered.wait_for(guard, patience, [&] { return asking->done; })) {
        asking->gaveUp = true;
        return silent();
    }
    return asking->output ? asking->output : silent();
}

} // namespace quillmer::AudioSinkProbe
