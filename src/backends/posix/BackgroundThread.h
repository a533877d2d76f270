// Work off the GUI thread on a thread of its own (vcl::SystemServices'
// RunInBackground and RunAbandonable for a POSIX system).
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "vcl/SystemServices.h"

namespace posix {

// Starts work on a new thread. Waiting, or dropping the handle, joins it:
// the thread never outlives its handle.
std::unique_ptr<vcl::BackgroundWork> RunOnThread(std::function<void()> work);

// Starts work on a new thread that its handle can leave behind: dropping
// the handle waits for nothing. The thread goes to keep (given the thread,
// to join or detach); without a keeper it is detached. No thread to be
// had: the work runs here. Below: the thread, and the threads it starts,
// run below the others (a higher nice value of their own).
std::unique_ptr<vcl::BackgroundWork> RunAbandonableThread(std::function<void()> work,
                                                          const std::function<void(std::thread)>& keep = {},
                                                          bool below = false);

}  // namespace posix
