/*
 * Runs the agents and recording proxies that the query tests talk to, and reads back the requests
 * that passed through. Starting an agent makes a temporary directory, launches the agent and then
 * puts a proxy in front of it; stopping goes the other way round and removes the directory last.
 * Start functions return an empty string on success and otherwise the reason. The proxy's log file
 * carries the requests to the tests, and Take hands out the lines not yet returned.
 */
#include "query_agents.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "oltclient/tasks.h"

namespace querytest {
namespace {

// Looks for the file before looking at the clock, so a file that already exists succeeds even with
// a limit of zero.
bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// An empty part between two separators is kept, but a trailing separator adds none: "a,,b" gives
// three parts, "a,b," gives two.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Fields may come in any order, and words without "=" or with another key are skipped. A port or
// count that does not start with a number makes std::stoi or std::stoul throw.
SeenRequest ParseLine(const std::string& line) {
  SeenRequest r;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "port") r.port = std::stoi(value);
    if (key == "pdu") r.pdu = value;
    if (key == "count") r.count = std::stoul(value);
    if (key == "oids") r.oids = Split(value, ',');
  }
  return r;
}

}  // namespace

std::string RecordingProxy::Start(uint16_t listen, uint16_t upstream) {
  dir_ = snmptest::MakeTempDir();
  if (dir_.empty()) return "cannot make a temporary directory";
  // The directory is new, so a ready file found in it cannot stem from an earlier run.
  const std::string ready = dir_ + "/ready";
  if (!process_.Start({"/usr/bin/python3", RECORDING_PROXY_SCRIPT, "--listen",
                       std::to_string(listen), "--upstream", std::to_string(upstream), "--log",
                       dir_ + "/requests.log", "--ready-file", ready})) {
    return "cannot start /usr/bin/python3";
  }
  if (!WaitForFile(ready, std::chrono::seconds(15))) {
    Stop();
    return "the recording proxy did not start on port " + std::to_string(listen) +
           " (port taken? python3-pysnmp4 missing?)";
  }
  return "";
}

void RecordingProxy::Stop() {
  process_.Stop();
  snmptest::RemoveTree(dir_);
  dir_.clear();
  // The next Start begins a new log; with the old count, Take would skip its first lines.
  lines_taken_ = 0;
}

// Reads the log from its beginning each time and keeps what lies past lines_taken_: with 3 taken
// and 5 in the file, it returns the fourth and fifth.
std::vector<SeenRequest> RecordingProxy::Take() {
  std::ifstream in(dir_ + "/requests.log");
  std::vector<SeenRequest> seen;
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    if (n++ >= lines_taken_) seen.push_back(ParseLine(line));
  }
  lines_taken_ = n;
  return seen;
}

std::string SimulatedOlts::Start(const std::vector<Olt>& olts) {
  dir_ = snmptest::MakeTempDir();
  if (dir_.empty()) return "cannot make a temporary directory";
  for (const Olt& olt : olts) {
    if (snmptest::RunCommand({"/usr/bin/python3", SIMOLT_SCRIPT, "snmprec", olt.description,
                              "--data-dir", dir_ + "/data", "--community", olt.community}) != 0) {
      return "simolt.py refused the description of " + olt.community;
    }
  }
  if (snmptest::RunCommand({SNMPSIM_AGENT, "start", "127.0.0.1", std::to_string(kSnmpsimPort),
                            dir_ + "/data", dir_ + "/state"}) != 0) {
    return "snmpsim did not start on port " + std::to_string(kSnmpsimPort);
  }
  // Set before the proxy starts, so that Stop also ends the agent when only the proxy failed.
  agent_started_ = true;
  return proxy_.Start(kSnmpsimProxyPort, kSnmpsimPort);
}

// The stop command needs the state directory, so the tree is removed after it. A second call finds
// the flag cleared and does not run the command again.
void SimulatedOlts::Stop() {
  proxy_.Stop();
  if (agent_started_) snmptest::RunCommand({SNMPSIM_AGENT, "stop", dir_ + "/state"});
  agent_started_ = false;
  snmptest::RemoveTree(dir_);
  dir_.clear();
}

std::string FaultOlt::Start() {
  dir_ = snmptest::MakeTempDir();
  if (dir_.empty()) return "cannot make a temporary directory";
  const std::string ready = dir_ + "/ready";
  if (!process_.Start({"/usr/bin/python3", OLT_FAULT_AGENT_SCRIPT, "--port",
                       std::to_string(kFaultAgentPort), "--scenarios", dir_, "--ready-file",
                       ready})) {
    return "cannot start /usr/bin/python3";
  }
  if (!WaitForFile(ready, std::chrono::seconds(15))) {
    Stop();
    return "the fault agent did not start on port " + std::to_string(kFaultAgentPort);
  }
  return proxy_.Start(kFaultProxyPort, kFaultAgentPort);
}

void FaultOlt::Stop() {
  proxy_.Stop();
  process_.Stop();
  snmptest::RemoveTree(dir_);
  dir_.clear();
}

// Needs a started agent, since dir_ is set by Start. The text goes to a temporary name and is
// renamed once the inner block has closed the stream, so the agent cannot read a half-written
// scenario.
void FaultOlt::SetScenario(const std::string& community, const std::string& json) {
  const std::string path = dir_ + "/" + community + ".json";
  {
    std::ofstream out(path + ".tmp");
    out << json;
  }
  std::filesystem::rename(path + ".tmp", path);
}

fiberhome::Fiberhome MakeClient(uint16_t port, const std::string& community,
                                std::chrono::milliseconds timeout) {
  fiberhome::Fiberhome client;
  client.Support = {fiberhome::fhType::Snmp};
  client.Snmp.Target = "127.0.0.1";
  client.Snmp.Port = port;
  client.Snmp.Community = community;
  client.Snmp.Version = snmp::kVersion2c;
  client.Snmp.Timeout = timeout;
  client.Snmp.MaxOids = 90;
  return client;
}

// The count includes the descriptor that the directory iterator itself holds open. Compare two
// results with each other rather than with a fixed number.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// The join itself takes no time limit, so it runs on a thread of its own, detached because joining
// that thread would wait just as long. The promise is shared so that it outlives this call when
// the limit passes first.
bool JoinBackgroundTasksWithin(std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> joined = done->get_future();
  std::thread([done] {
    fiberhome::JoinBackgroundTasks();
    done->set_value();
  }).detach();
  return joined.wait_for(limit) == std::future_status::ready;
}

// The row is unsigned: a row index of -1 is asked for as 4294967295.
std::string AuthOid(int column, uint32_t row) {
  return "1.3.6.1.4.1.5875.800.3.1.4.1." + std::to_string(column) + "." + std::to_string(row);
}

std::string StatusOid(uint32_t index) {
  return "1.3.6.1.4.1.5875.800.3.10.1.1.11." + std::to_string(index);
}

}  // namespace querytest
