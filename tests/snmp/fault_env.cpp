/*
 * Keeps one fault agent, built on first use, and makes unconnected clients that copy its port, so
 * start it first.
 */
#include "fault_env.h"

namespace snmptest {

FaultAgent& SharedFaultAgent() {
  static FaultAgent agent;
  return agent;
}

snmp::Client ScenarioClient(const std::string& scenario, std::chrono::milliseconds timeout) {
  snmp::Client c;
  c.Target = "127.0.0.1";
  c.Port = SharedFaultAgent().port();
  c.Community = scenario;
  c.Version = snmp::kVersion2c;
  c.Timeout = timeout;
  return c;
}

}  // namespace snmptest
