/*
 * Sleeps on the counter itself, without taking the mutex.
 */
#include "oltclient/counter_wait.h"

namespace fiberhome {

void CounterWait::WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
  for (uint32_t seen = counter.load(std::memory_order_acquire); seen != target;
       seen = counter.load(std::memory_order_acquire)) {
    // Returns at once if the counter has already left `seen`, so no wake-up is missed.
    counter.wait(seen, std::memory_order_acquire);
  }
}

void CounterWait::Wake(std::atomic<uint32_t>& counter) { counter.notify_one(); }

}  // namespace fiberhome
