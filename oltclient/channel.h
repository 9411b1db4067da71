// An unbuffered (rendezvous) channel between one sending and one receiving
// thread: Send() completes only once the receiver has taken the value, so the
// sender is never more than one value ahead of the receiver.
//
// The hand-over is two counters: `offered_` counts the values put in the
// slot, `received_` the values taken out. Each side waits for the other's
// counter with std::atomic::wait, which spins briefly before it sleeps, and
// wakes the other with notify_one, which makes no system call while nobody
// sleeps. A capture hands over one record per ONU, tens of thousands in a
// row, so a hand-over must not cost two context switches as a mutex with
// condition variables does.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace fiberhome {

template <typename T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Offers `value` and blocks until the receiver has taken it.
  void Send(T value) {
    slot_.emplace(std::move(value));
    const uint32_t mine = offered_.load(std::memory_order_relaxed) + 1;
    // Sequentially consistent, so the new count is visible before Wake looks
    // for a sleeping receiver: a receiver that checked the old count in
    // between would otherwise sleep through the wake-up.
    offered_.store(mine, std::memory_order_seq_cst);  // publishes the slot
    Wake(offered_);
    WaitFor(received_, mine);
  }

  // Blocks until a value is offered and takes it.
  T Receive() {
    const uint32_t next = received_.load(std::memory_order_relaxed) + 1;
    WaitFor(offered_, next);
    T value = std::move(*slot_);
    slot_.reset();
    received_.store(next, std::memory_order_seq_cst);  // hands the slot back (see Send)
    Wake(received_);
    return value;
  }

 private:
#if defined(__linux__)
  // Returns once `counter` holds `target`. Counters only move on, one step at
  // a time, and wrap around harmlessly.
  void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
    for (uint32_t seen = counter.load(std::memory_order_acquire); seen != target;
         seen = counter.load(std::memory_order_acquire)) {
      counter.wait(seen, std::memory_order_acquire);
    }
  }
  void Wake(std::atomic<uint32_t>& counter) { counter.notify_one(); }
#else
  // Without futexes (the MinGW build for Windows), libstdc++ 12 builds
  // std::atomic::wait on a shared pool of waiters that can miss a
  // notify_one: both sides then sleep for ever. There the sides wait on a
  // condition variable instead. Wake takes the mutex after the counter has
  // moved, so a waiter has either seen the new value or is asleep and woken.
  void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] { return counter.load(std::memory_order_acquire) == target; });
  }
  void Wake(std::atomic<uint32_t>&) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    moved_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable moved_;
#endif

  std::optional<T> slot_;
  std::atomic<uint32_t> offered_{0};   // written by the sender only
  std::atomic<uint32_t> received_{0};  // written by the receiver only
};

}  // namespace fiberhome
