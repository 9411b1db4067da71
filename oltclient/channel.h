// An unbuffered (rendezvous) channel between one sending and one receiving
// thread: Send() completes only once the receiver has taken the value, so the
// sender is never more than one value ahead of the receiver.
#pragma once

#include <condition_variable>
#include <mutex>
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
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return !slot_.has_value(); });
    slot_.emplace(std::move(value));
    const unsigned long long mine = ++offered_;
    filled_.notify_one();
    taken_.wait(lock, [this, mine] { return received_ >= mine; });
  }

  // Blocks until a value is offered and takes it.
  T Receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [this] { return slot_.has_value(); });
    T value = std::move(*slot_);
    slot_.reset();
    ++received_;
    taken_.notify_one();
    room_.notify_one();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable filled_;  // a value waits in slot_
  std::condition_variable taken_;   // the receiver took a value
  std::condition_variable room_;    // slot_ is free for the next sender
  std::optional<T> slot_;
  unsigned long long offered_ = 0;
  unsigned long long received_ = 0;
};

}  // namespace fiberhome
