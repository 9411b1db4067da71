// The harness of every test that talks to an agent: agents run as child
// processes (the scripted pysnmp fault agent, snmpsim-agent, snmpd, the
// recording proxy), and the one format in which an agent or proxy records
// the requests it saw. POSIX only, like the test agents themselves.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace snmptest {

// A fresh directory under /tmp, removed by RemoveTree.
std::string MakeTempDir();
void RemoveTree(const std::string& dir);

// Runs `argv` to its end with its standard output discarded; returns its
// exit status (-1 if it could not run).
int RunCommand(const std::vector<std::string>& argv);

// A child process that runs until Stop (SIGTERM, then SIGKILL after 5 s).
class ChildProcess {
 public:
  ~ChildProcess() { Stop(); }
  bool Start(const std::vector<std::string>& argv);
  void Stop();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// One request as an agent or proxy recorded it: field name -> value, e.g.
// "pdu" -> "GetBulkRequest", "oids" -> "1.3.6.1,1.3.6.2". The record is one
// line of words "name=value"; a word without "=" is a field with an empty
// value (the fault agent writes "undecodable" for a datagram it could not
// decode).
using SeenRequest = std::map<std::string, std::string>;

// Reads one recorded line.
SeenRequest ParseRequestLine(const std::string& line);

// tests/agents/fault_agent.py on 127.0.0.1: the scripted agent of every fault
// test. The community of a request names its scenario: one written with
// SetScenario, else one of the named scenarios of tests/agents/scenarios.py.
class FaultAgent {
 public:
  ~FaultAgent() { Stop(); }
  // Starts the agent on `port` (0: a free port) and waits until it serves;
  // returns "" or what failed. With `bind_after` above zero the agent takes
  // `port` only that long after Start returns: until then the port is
  // refused (ICMP port unreachable).
  std::string Start(uint16_t port = 0,
                    std::chrono::milliseconds bind_after = std::chrono::milliseconds(0));
  // The same on the first free port of `first` to `last`.
  std::string StartInRange(uint16_t first, uint16_t last);
  void Stop();
  uint16_t port() const { return port_; }

  // Answers `community` with the scenario `json` (see tests/agents/replies.py:
  // an OLT given as data, unless its "reply" names another reply function)
  // from the next request on.
  void SetScenario(const std::string& community, const std::string& json);

  // The requests the agent logged since the last call, after waiting up to
  // `wait` for at least `count` of them.
  std::vector<SeenRequest> TakeRequests(size_t count,
                                        std::chrono::milliseconds wait = std::chrono::seconds(3));

 private:
  std::string Launch(const std::string& ports, std::chrono::milliseconds bind_after);

  std::string dir_;
  ChildProcess process_;
  uint16_t port_ = 0;
  size_t lines_taken_ = 0;
};

}  // namespace snmptest
