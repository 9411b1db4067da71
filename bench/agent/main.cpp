// olt_agent: a fast simulated FiberHome OLT for the benchmark. Serves a
// SyntheticOlt from memory over SNMP v2c on one UDP address and port, and
// counts the requests it answers (see responder.h).
//
//   olt_agent -address 127.0.30.1 [-port 161] [-community wenk]
//             [-slots 16] [-pons 16] [-onus 128] [-stats FILE]
//
// Once it listens it prints one line on standard output:
//   ready onus=<n> online=<n> objects=<n> address=<a>:<p>
// SIGUSR1 writes the counts since the last reset to FILE (through a
// temporary file and a rename, so the file appears whole) and resets them.
// SIGTERM or SIGINT writes them the same way and ends the agent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/agent/responder.h"
#include "bench/agent/synthetic_olt.h"

namespace {

struct Options {
  std::string address = "127.0.30.1";
  uint16_t port = 161;
  std::string community = "wenk";
  bench::OltShape shape;
  std::string stats;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "olt_agent: %s\nusage: olt_agent -address A [-port P] [-community C] "
               "[-slots S] [-pons P] [-onus N] [-stats FILE]\n",
               why);
  std::exit(2);
}

uint32_t Number(const char* text, uint32_t min, uint32_t max) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < min || v > max) Usage("bad number");
  return static_cast<uint32_t>(v);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) Usage(("missing value of " + flag).c_str());
    const char* value = argv[++i];
    if (flag == "-address") {
      o.address = value;
    } else if (flag == "-port") {
      o.port = static_cast<uint16_t>(Number(value, 1, 65535));
    } else if (flag == "-community") {
      o.community = value;
    } else if (flag == "-slots") {
      o.shape.slots = Number(value, 1, 127);
    } else if (flag == "-pons") {
      o.shape.pons = Number(value, 1, 63);
    } else if (flag == "-onus") {
      o.shape.onus = Number(value, 1, 2047);
    } else if (flag == "-stats") {
      o.stats = value;
    } else {
      Usage(("unknown option " + flag).c_str());
    }
  }
  return o;
}

void WriteStats(const std::string& path, const bench::RequestCounts& counts) {
  if (path.empty()) return;
  const std::string text = counts.Format();
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() ||
      std::fclose(f) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "olt_agent: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  const bench::SyntheticOlt olt(options.shape);
  bench::Responder responder(olt, options.community);

  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(options.port);
  if (signal_fd < 0 || sock < 0 || inet_pton(AF_INET, options.address.c_str(), &local.sin_addr) != 1 ||
      (local.sin_addr.s_addr & htonl(0xFF000000)) != htonl(0x7F000000)) {
    Usage("the address must be an IPv4 loopback address (127.x.y.z)");
  }
  const int buffer = 4 << 20;
  setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::fprintf(stderr, "olt_agent: bind %s:%u: %s\n", options.address.c_str(), options.port,
                 std::strerror(errno));
    return 1;
  }
  std::printf("ready onus=%u online=%u objects=%zu address=%s:%u\n", options.shape.size(),
              olt.online_count(), olt.object_count(), options.address.c_str(), options.port);
  std::fflush(stdout);

  std::vector<uint8_t> datagram(65536), response;
  response.reserve(65536);
  pollfd fds[2] = {{sock, POLLIN, 0}, {signal_fd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("olt_agent: poll");
      return 1;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      if (read(signal_fd, &info, sizeof info) == sizeof info) {
        WriteStats(options.stats, responder.counts());
        responder.ResetCounts();
        if (info.ssi_signo != SIGUSR1) return 0;
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    // Drain every datagram waiting, then look at the signals again.
    for (;;) {
      sockaddr_in peer{};
      socklen_t peer_size = sizeof peer;
      const ssize_t got = recvfrom(sock, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&peer), &peer_size);
      if (got < 0) break;
      if (responder.Answer(datagram.data(), static_cast<size_t>(got), response)) {
        sendto(sock, response.data(), response.size(), 0, reinterpret_cast<sockaddr*>(&peer),
               peer_size);
      }
    }
  }
}
