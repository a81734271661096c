// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), caught
// into a self-pipe the event loop watches, so the program ends between
// events: a store in progress finishes first (the handler lets interrupted
// calls restart), no temporary file stays behind and no later tick can
// request the power-off. Then the program ends by the signal's own default
// action, so its parent sees the usual status of a death by that signal.
#pragma once

#include "platform/watched_descriptor.h"

namespace platform {

// Installs the handlers, once, for every signal not ignored at start (a
// program started under nohup keeps ignoring the hangup), and returns the
// pipe to watch; null where the system has no such signals (Windows).
DescriptorSource* CatchTerminationSignals();

}  // namespace platform
