// Waiting for a counter that another thread moves on, the hand-over of the
// rendezvous channel. A capture hands over one record per ONU, tens of
// thousands in a row, so waking the other side must cost no system call
// while nobody sleeps. Each platform has its own file: futex-backed
// std::atomic::wait on Linux, a condition variable elsewhere (MinGW's
// libstdc++ 12 builds std::atomic::wait on a waiter pool that can miss a
// notify_one, which would hang both sides).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fiberhome {

class CounterWait {
 public:
  // Returns once `counter` holds `target`. Counters only move on, one step
  // at a time, and wrap around harmlessly.
  void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target);

  // Wakes a thread waiting on `counter`; call after storing the new value
  // (sequentially consistent, so a waiter cannot check the old value after
  // the wake-up looked for sleepers).
  void Wake(std::atomic<uint32_t>& counter);

 private:
  std::mutex mutex_;  // used where there is no futex
  std::condition_variable moved_;
};

}  // namespace fiberhome
