// The one scripted agent that the fault and client tests share: started
// before the first test of the process and stopped after the last.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "agent_harness.h"
#include "snmp/client.h"

namespace snmptest {

FaultAgent& SharedFaultAgent();

// A v2c client for `scenario` (the agent picks its behaviour by community).
snmp::Client ScenarioClient(const std::string& scenario,
                            std::chrono::milliseconds timeout = std::chrono::seconds(3));

// Tests that talk to the shared agent; each starts with no unread requests.
class AgentTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(SharedFaultAgent().port(), 0) << "the fault agent is not running";
    SharedFaultAgent().TakeRequests(0, std::chrono::milliseconds(0));
  }
  std::vector<SeenRequest> Seen(size_t count) { return SharedFaultAgent().TakeRequests(count); }
};

}  // namespace snmptest
