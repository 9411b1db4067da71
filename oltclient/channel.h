// An unbuffered (rendezvous) channel between one sending and one receiving
// thread: Send() completes only once the receiver has taken the value, so the
// sender is never more than one value ahead of the receiver.
//
// The hand-over is two counters: `offered_` counts the values put in the
// slot, `received_` the values taken out; each side waits for the other's
// counter (counter_wait.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "oltclient/counter_wait.h"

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
    offered_.store(mine, std::memory_order_seq_cst);  // publishes the slot
    wait_.Wake(offered_);
    wait_.WaitFor(received_, mine);
  }

  // Blocks until a value is offered and takes it.
  T Receive() {
    const uint32_t next = received_.load(std::memory_order_relaxed) + 1;
    wait_.WaitFor(offered_, next);
    T value = std::move(*slot_);
    slot_.reset();
    received_.store(next, std::memory_order_seq_cst);  // hands the slot back
    wait_.Wake(received_);
    return value;
  }

 private:
  CounterWait wait_;
  std::optional<T> slot_;
  std::atomic<uint32_t> offered_{0};   // written by the sender only
  std::atomic<uint32_t> received_{0};  // written by the receiver only
};

}  // namespace fiberhome
