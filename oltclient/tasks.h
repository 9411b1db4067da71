// Background tasks of the library. A task runs on its own thread and ends by
// itself; JoinBackgroundTasks() waits for every task started so far, so the
// program can end without leaving a thread running.
#pragma once

#include <functional>

namespace fiberhome {

// Starts `body` on a new thread. Thread safe.
void StartBackgroundTask(std::function<void()> body);

// Waits until every task started so far has ended. Call from the main thread
// before the process ends normally.
void JoinBackgroundTasks();

}  // namespace fiberhome
