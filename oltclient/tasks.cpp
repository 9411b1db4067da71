/*
 * Keeps the thread of each started task in one list guarded by a mutex.
 */
#include "oltclient/tasks.h"

#include <mutex>
#include <thread>
#include <vector>

namespace fiberhome {
namespace {

std::mutex tasks_mutex;
std::vector<std::thread>& Tasks() {
  static auto* tasks = new std::vector<std::thread>();  // never destroyed: threads may outlive main
  return *tasks;
}

}  // namespace

void StartBackgroundTask(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(tasks_mutex);
  Tasks().emplace_back(std::move(body));
}

void JoinBackgroundTasks() {
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> lock(tasks_mutex);
    // Joining outside the lock lets a running task start another without deadlock; that one waits
    // for the next call.
    running.swap(Tasks());
  }
  for (std::thread& task : running) task.join();
}

}  // namespace fiberhome
