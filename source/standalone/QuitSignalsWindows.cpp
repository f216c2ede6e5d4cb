#include "standalone/QuitSignals.h"

namespace veldrin
{

// Windows ends a session by asking every window to close (WM_QUERYENDSESSION, WM_CLOSE), which
// the framework hands to the app as a quit request: there are no signals to catch.
QuitSignals::QuitSignals (std::function<void()> callback) : onQuit (std::move (callback)) {}
QuitSignals::~QuitSignals() = default;

} // namespace veldrin
