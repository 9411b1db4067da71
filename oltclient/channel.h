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
    offered_.store(mine, std::memory_order_release);  // publishes the slot
    offered_.notify_one();
    WaitFor(received_, mine);
  }

  // Blocks until a value is offered and takes it.
  T Receive() {
    const uint32_t next = received_.load(std::memory_order_relaxed) + 1;
    WaitFor(offered_, next);
    T value = std::move(*slot_);
    slot_.reset();
    received_.store(next, std::memory_order_release);  // hands the slot back
    received_.notify_one();
    return value;
  }

 private:
  // Returns once `counter` holds `target`. Counters only move on, one step at
  // a time, and wrap around harmlessly.
  static void WaitFor(const std::atomic<uint32_t>& counter, uint32_t target) {
    for (uint32_t seen = counter.load(std::memory_order_acquire); seen != target;
         seen = counter.load(std::memory_order_acquire)) {
      counter.wait(seen, std::memory_order_acquire);
    }
  }

  std::optional<T> slot_;
  std::atomic<uint32_t> offered_{0};   // written by the sender only
  std::atomic<uint32_t> received_{0};  // written by the receiver only
};

}  // namespace fiberhome
