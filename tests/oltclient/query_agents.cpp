/*
 * Puts SNMP agents behind a recording proxy so that query tests can see which requests a client
 * sent. A simulated set of OLTs goes from descriptions to data files, then to a running agent,
 * then to a proxy pointed at that agent's port; the fault agent takes the same last step. Each
 * Start returns an empty string on success and otherwise a message for the test. Stopping begins
 * with the proxy and then ends the agent. A separate shell process cleans up after the simulator
 * if the test process ends early.
 */
#include "query_agents.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "oltclient/batch_reader.h"

extern char** environ;

namespace querytest {
namespace {

// Polls every 20 ms for existence alone, not content. The file is looked for before the clock, so
// one already there counts even with a zero limit.
bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Empty parts inside the text are kept but a trailing separator adds none: "a,,b" gives three
// parts, "a," gives one.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The number in a ready file, once it is there; 0 after `limit`.
uint16_t WaitForPort(const std::string& path, std::chrono::milliseconds limit) {
  if (!WaitForFile(path, limit)) return 0;
  std::ifstream in(path);
  int port = 0;
  in >> port;
  // The range is checked before narrowing, since 65537 would otherwise turn into port 1. Text that
  // is no number leaves 0, which callers take as failure.
  return port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

std::string PortRange() { return std::to_string(kFirstPort) + "-" + std::to_string(kLastPort); }

// A port of the range that no socket holds right now.
uint16_t FreeUdpPort() {
  // kLastPort has to stay below 65535: a 16-bit counter wraps to 0 after that value and the loop
  // would not end.
  for (uint16_t port = kFirstPort; port <= kLastPort; ++port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // The probe socket has to go before the port is handed out, or it would itself block the
    // agent's bind.
    close(fd);
    if (free) return port;
  }
  return 0;
}

// The proxy's fields of one recorded line, typed.
SeenRequest ParseLine(const std::string& line) {
  // Keys other than these four are passed over, and a field whose key is absent keeps its
  // SeenRequest default.
  SeenRequest r;
  for (const auto& [key, value] : snmptest::ParseRequestLine(line)) {
    if (key == "port") r.port = std::stoi(value);
    if (key == "pdu") r.pdu = value;
    if (key == "count") r.count = std::stoul(value);
    if (key == "oids") r.oids = Split(value, ',');
  }
  return r;
}

}  // namespace

std::string RecordingProxy::Start(uint16_t upstream) {
  dir_ = snmptest::MakeTempDir();
  if (dir_.empty()) return "cannot make a temporary directory";
  const std::string ready = dir_ + "/ready";
  if (!process_.Start({"/usr/bin/python3", RECORDING_PROXY_SCRIPT, "--ports", PortRange(),
                       "--upstream", std::to_string(upstream), "--log", dir_ + "/requests.log",
                       "--ready-file", ready, "--parent", std::to_string(getpid())})) {
    return "cannot start /usr/bin/python3";
  }
  // The ready file both signals that the proxy is up and carries the port it took from the range.
  port_ = WaitForPort(ready, std::chrono::seconds(15));
  if (port_ == 0) {
    Stop();
    return "the recording proxy did not start (no free port of " + PortRange() +
           "? python3-pysnmp4 missing?)";
  }
  return "";
}

void RecordingProxy::Stop() {
  process_.Stop();
  snmptest::RemoveTree(dir_);
  dir_.clear();
  port_ = 0;
  // The next Start gets a new log, and an old count would hide that log's first requests.
  lines_taken_ = 0;
}

// Reads the whole log again and returns only the requests added since the last call: with 3 lines
// taken and 5 in the log, it returns the last two and remembers 5.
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

// The command is pasted in front of "; }", so it must not end in a semicolon or an ampersand. A
// watchdog armed earlier is disarmed first.
bool ExitWatchdog::Arm(const std::string& shell_command) {
  Disarm();
  int fds[2];
  // Without close-on-exec the shell would inherit the write end of its own pipe and never see it
  // close. The copy made on descriptor 0 does not carry the flag, so the shell keeps its input.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The shell reads until this process closes the write end: by Disarm, or
  // by ending. Only the word "done" spares the command.
  const std::string script =
      "read line; [ \"$line\" = done ] || { " + shell_command + "; }";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return false;
  }
  write_end_ = fds[1];
  pid_ = pid;
  return true;
}

void ExitWatchdog::Disarm() {
  if (write_end_ < 0) return;
  // The word must go out before the close, because end of file alone makes the shell run the
  // command.
  [[maybe_unused]] const ssize_t ignored = write(write_end_, "done\n", 5);
  close(write_end_);
  write_end_ = -1;
  int status = 0;
  // Reaps the shell, which would otherwise stay behind as a zombie.
  waitpid(pid_, &status, 0);
  pid_ = -1;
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
  // Armed before the agent starts, so no agent runs unwatched. The command stops the agent before
  // deleting the directory that holds its state.
  if (!watchdog_.Arm("'" + std::string(SNMPSIM_AGENT) + "' stop '" + dir_ + "/state'; rm -rf '" +
                     dir_ + "'")) {
    return "cannot start the clean-up watchdog";
  }
  // The port is free when looked at, but another suite's agent may take it
  // before snmpsim binds it: then snmpsim exits, and a port free by then is
  // tried.
  std::string tried;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = FreeUdpPort();
    if (port == 0) return "no free port of " + PortRange() + " for snmpsim";
    if (snmptest::RunCommand({SNMPSIM_AGENT, "start", "127.0.0.1", std::to_string(port),
                              dir_ + "/data", dir_ + "/state"}) == 0) {
      // Set before the proxy starts, so that Stop also ends the agent when the proxy fails.
      agent_started_ = true;
      return proxy_.Start(port);
    }
    tried += (tried.empty() ? "" : ", ") + std::to_string(port);
  }
  return "snmpsim did not start on any of ports " + tried;
}

void SimulatedOlts::Stop() {
  proxy_.Stop();
  if (agent_started_) snmptest::RunCommand({SNMPSIM_AGENT, "stop", dir_ + "/state"});
  agent_started_ = false;
  // Disarmed only after the agent is stopped: if the test process dies during that step, the
  // watchdog still does the work.
  watchdog_.Disarm();
  snmptest::RemoveTree(dir_);
  dir_.clear();
}

std::string FaultOlt::Start() {
  const std::string error = agent_.StartInRange(kFirstPort, kLastPort);
  if (!error.empty()) return error;
  // The proxy comes second because it needs the port the agent settled on. If it fails, the agent
  // runs on until Stop.
  return proxy_.Start(agent_.port());
}

void FaultOlt::Stop() {
  proxy_.Stop();
  agent_.Stop();
}

oltclient::Fiberhome MakeClient(uint16_t port, const std::string& community,
                                std::chrono::milliseconds timeout) {
  oltclient::Fiberhome client;
  client.Support = {oltclient::fhType::Snmp};
  client.Snmp.Target = "127.0.0.1";
  client.Snmp.Port = port;
  client.Snmp.Community = community;
  client.Snmp.Version = snmp::kVersion2c;
  client.Snmp.Timeout = timeout;
  client.Snmp.MaxOids = static_cast<int32_t>(oltclient::kOidsPerRequest);
  return client;
}

// The count includes the descriptor that the directory iteration itself holds open, so compare two
// calls instead of reading one as an exact total.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// The column comes before the row: column 2 of row 7 ends in ".2.7".
std::string AuthOid(int column, uint32_t row) {
  return "1.3.6.1.4.1.5875.800.3.1.4.1." + std::to_string(column) + "." + std::to_string(row);
}

std::string StatusOid(uint32_t index) {
  return "1.3.6.1.4.1.5875.800.3.10.1.1.11." + std::to_string(index);
}

}  // namespace querytest
