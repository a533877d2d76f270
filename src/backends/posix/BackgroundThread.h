// Work off the GUI thread on a thread of its own (vcl::SystemServices'
// RunInBackground for a POSIX system).
#pragma once

#include <functional>
#include <memory>

#include "vcl/SystemServices.h"

namespace posix {

// Starts work on a new thread. Waiting, or dropping the handle, joins it:
// the thread never outlives its handle.
std::unique_ptr<vcl::BackgroundWork> RunOnThread(std::function<void()> work);

}  // namespace posix
