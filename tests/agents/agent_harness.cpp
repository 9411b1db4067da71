/*
 * Runs child processes for the tests and, for the scripted agent, exchanges files with it in a
 * temporary directory. Launch starts the script and polls a ready file for the port number;
 * SetScenario then puts JSON files into a folder, and TakeRequests reads the request log back,
 * with lines_taken_ marking how much was already handed out. Stop ends the process, deletes the
 * directory and resets this state, so a new launch begins with an empty log.
 */
#include "agent_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace snmptest {
namespace {

// The pointers in args borrow the strings of argv, and the list ends in a null pointer as exec
// requires. Returns -1 when the spawn reports an error.
pid_t Spawn(const std::vector<std::string>& argv, bool quiet) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

// Splits each word at its first '=', so "a=b=c" gives a the value "b=c". A name that comes twice
// keeps its last value.
SeenRequest ParseRequestLine(const std::string& line) {
  SeenRequest r;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) r[word] = "";
    else r[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return r;
}

std::string MakeTempDir() {
  char name[] = "/tmp/snmp-test-XXXXXX";
  if (mkdtemp(name) == nullptr) return std::string();
  chmod(name, 0755);  // snmpsimd drops root and must reach its state folder
  return std::string(name);
}

void RemoveTree(const std::string& dir) {
  std::error_code ignored;
  if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

int RunCommand(const std::vector<std::string>& argv) {
  pid_t pid = Spawn(argv, true);
  if (pid < 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, so EINTR tries again. A child that was itself ended by a
  // signal counts as -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  // An earlier child is ended first, or its pid would be overwritten and nothing could stop or
  // reap it.
  Stop();
  pid_ = Spawn(argv, false);
  return pid_ > 0;
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    // WNOHANG gives 0 while the child still runs; 100 rounds of 50 ms make the 5 s of grace.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string FaultAgent::Start(uint16_t port, std::chrono::milliseconds bind_after) {
  return Launch(std::to_string(port), bind_after);
}

std::string FaultAgent::StartInRange(uint16_t first, uint16_t last) {
  return Launch(std::to_string(first) + "-" + std::to_string(last), std::chrono::milliseconds(0));
}

std::string FaultAgent::Launch(const std::string& ports, std::chrono::milliseconds bind_after) {
  Stop();
  dir_ = MakeTempDir();
  if (dir_.empty()) return "cannot make a temporary directory";
  const std::string ready = dir_ + "/ready";
  std::filesystem::create_directory(dir_ + "/scenarios");
  std::vector<std::string> argv = {"/usr/bin/python3", FAULT_AGENT_SCRIPT, "--ready-file", ready,
                                   "--ports", ports, "--scenarios", dir_ + "/scenarios", "--log",
                                   dir_ + "/requests.log", "--parent", std::to_string(getpid()),
                                   "--lifetime", "300"};
  if (bind_after.count() > 0) {
    // Milliseconds become fractional seconds: 1500 gives "1.500000".
    argv.insert(argv.end(), {"--bind-after", std::to_string(bind_after.count() / 1000.0)});
  }
  if (!process_.Start(argv)) {
    return "cannot start /usr/bin/python3";
  }
  for (int i = 0; i < 300; ++i) {  // pysnmp takes a moment to import
    std::ifstream in(ready);
    int port = 0;
    // A missing or still empty ready file fails the extraction and is polled again, for about 300
    // * 50 ms = 15 s.
    if (in >> port && port > 0) {
      port_ = static_cast<uint16_t>(port);
      return "";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Stop();
  return "the fault agent did not start on port " + ports +
         " (no free port? is python3-pysnmp4 installed?)";
}

void FaultAgent::Stop() {
  // The process goes before its directory, so that it no longer writes there while the tree is
  // removed. Without a launch dir_ is empty, which RemoveTree ignores.
  process_.Stop();
  RemoveTree(dir_);
  dir_.clear();
  port_ = 0;
  lines_taken_ = 0;
}

void FaultAgent::SetScenario(const std::string& community, const std::string& json) {
  // Written whole under another name first: the agent never reads half of it.
  const std::string path = dir_ + "/scenarios/" + community + ".json";
  {
    std::ofstream out(path + ".tmp");
    out << json;
  }
  std::filesystem::rename(path + ".tmp", path);
}

std::vector<SeenRequest> FaultAgent::TakeRequests(size_t count, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<std::string> lines = ReadLines(dir_ + "/requests.log");
  // With 3 lines already taken and a count of 2, this waits for 5 lines or the deadline. Whatever
  // is new by then is returned, be it fewer or more than count.
  while (lines.size() < lines_taken_ + count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lines = ReadLines(dir_ + "/requests.log");
  }
  std::vector<SeenRequest> seen;
  for (size_t i = lines_taken_; i < lines.size(); ++i) seen.push_back(ParseRequestLine(lines[i]));
  lines_taken_ = lines.size();
  return seen;
}

}  // namespace snmptest
