#pragma once

#include <functional>

namespace quillmer {

class EngineHost;

// How the engine's helpers reach the model: asked on the GUI thread each time it is needed,
// nothing once the model (or the engine) is gone.
using HostAccess = std::function<EngineHost*()>;

} // namespace quillmer
