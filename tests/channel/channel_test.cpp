/*
 * Checks that a channel send completes only when a receiver takes the value, that values arrive in
 * order, and that joining background tasks waits for them all. The first test watches an atomic
 * counter that the sender raises after each send.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "oltclient/channel.h"
#include "oltclient/tasks.h"

namespace {

using namespace std::chrono_literals;

TEST(Channel, SendWaitsUntilTheReceiverHasTakenTheValue) {
  fiberhome::Channel<int> channel;
  std::atomic<int> sent{0};
  std::thread sender([&] {
    channel.Send(1);
    sent = 1;
    channel.Send(2);
    sent = 2;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sent.load(), 0) << "a send completed with nobody receiving";
  EXPECT_EQ(channel.Receive(), 1);
  // Gives the sender time to store 1 and block in its second send; a send that did not wait would
  // have stored 2 by now.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sent.load(), 1) << "the sender ran more than one value ahead";
  EXPECT_EQ(channel.Receive(), 2);
  sender.join();
  EXPECT_EQ(sent.load(), 2);
}

TEST(Channel, DeliversEveryValueOnceInOrder) {
  fiberhome::Channel<std::vector<int>> channel;
  constexpr int kCount = 20000;
  std::thread sender([&] {
    for (int i = 0; i < kCount; ++i) channel.Send(std::vector<int>{i, -i});
  });
  for (int i = 0; i < kCount; ++i) {
    const std::vector<int> got = channel.Receive();
    ASSERT_EQ(got, (std::vector<int>{i, -i}));
  }
  sender.join();
}

TEST(BackgroundTasks, JoinWaitsForEveryTaskStarted) {
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    fiberhome::StartBackgroundTask([&] {
      std::this_thread::sleep_for(20ms);
      ++finished;
    });
  }
  // The tasks hold finished by reference, so they must end before this test returns.
  fiberhome::JoinBackgroundTasks();
  EXPECT_EQ(finished.load(), 4);
  fiberhome::JoinBackgroundTasks();  // nothing left: returns at once
}

}  // namespace
