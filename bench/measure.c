/* measure: runs a command and reports what it cost.
 *
 *   measure OUTFILE COMMAND [ARG...]
 *
 * Writes one line to OUTFILE:
 *   wall_s=<s> user_s=<s> sys_s=<s> maxrss_kib=<KiB> minflt=<n> majflt=<n>
 *   nvcsw=<n> nivcsw=<n> max_sockets=<n> status=<exit status or 128+signal>
 * with the wall time from start to exit and, from wait4(), the child's CPU
 * time, peak resident memory, page faults and context switches (voluntary:
 * waits; involuntary: preemptions), and the most sockets the child held open
 * at once, sampled from /proc/PID/fd every millisecond (a socket open for
 * less than that can be missed). The command's standard streams are the
 * caller's. Written in C and kept small: the kernel folds the resident size
 * this process has at fork into the child's peak, so it must stay below any
 * program measured. Exits with the command's status.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The sockets among the open descriptors of process `pid`. */
static long count_sockets(pid_t pid) {
  char dir_path[64], fd_path[320], target[64];
  snprintf(dir_path, sizeof dir_path, "/proc/%d/fd", (int)pid);
  DIR *dir = opendir(dir_path);
  if (dir == NULL) return 0;
  long sockets = 0;
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    snprintf(fd_path, sizeof fd_path, "%s/%s", dir_path, entry->d_name);
    const ssize_t n = readlink(fd_path, target, sizeof target - 1);
    if (n > 0 && strncmp(target, "socket:", 7) == 0) ++sockets;
  }
  closedir(dir);
  return sockets;
}

static double seconds(struct timeval tv) { return (double)tv.tv_sec + (double)tv.tv_usec / 1e6; }

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measure OUTFILE COMMAND [ARG...]\n");
    return 2;
  }
  FILE *out = fopen(argv[1], "w");
  if (out == NULL) {
    fprintf(stderr, "measure: %s: %s\n", argv[1], strerror(errno));
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    perror("measure: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    fprintf(stderr, "measure: %s: %s\n", argv[2], strerror(errno));
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  long max_sockets = 0;
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      perror("measure: wait4");
      return 2;
    }
    const long sockets = count_sockets(pid);
    if (sockets > max_sockets) max_sockets = sockets;
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(out,
          "wall_s=%.6f user_s=%.6f sys_s=%.6f maxrss_kib=%ld minflt=%ld majflt=%ld nvcsw=%ld "
          "nivcsw=%ld max_sockets=%ld status=%d\n",
          (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9,
          seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt,
          usage.ru_majflt, usage.ru_nvcsw, usage.ru_nivcsw, max_sockets, code);
  fclose(out);
  return code;
}
