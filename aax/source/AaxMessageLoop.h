#pragma once

namespace torvale::aax
{
// Runs what is pending in this module's own copy of the framework's event loop (queued messages,
// timer callbacks, window-system events) and returns without waiting. The host's GUI thread calls
// it periodically; nothing else drives that loop inside a host.
void serviceMessageLoop();
} // namespace torvale::aax
