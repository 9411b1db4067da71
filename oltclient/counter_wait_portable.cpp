#include "oltclient/counter_wait.h"

namespace fiberhome {

void CounterWait::WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
  std::unique_lock<std::mutex> lock(mutex_);
  moved_.wait(lock, [&] { return counter.load(std::memory_order_acquire) == target; });
}

// Taking the mutex after the counter has moved means a waiter has either
// seen the new value or is asleep and gets the notification.
void CounterWait::Wake(std::atomic<uint32_t>&) {
  { std::lock_guard<std::mutex> lock(mutex_); }
  moved_.notify_all();
}

}  // namespace fiberhome
