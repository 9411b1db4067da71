"""Runs a Windows exe of the sensor under wine, as a PRTG probe would run it:
in a working directory of its own, with standard output and standard error
captured byte for byte.

Each test module here is run as
    /usr/bin/python3 test_x.py EXE PREFIX REPO [unittest options]
(the command-line suite, tests/util/test_command_line.py, as
    /usr/bin/python3 test_command_line.py wine EXE PREFIX REPO [...])
where EXE is build-win32/oltsensor.exe or build-win64/oltsensor.exe, PREFIX the wine prefix to use (made
on first use) and REPO the repository root.
"""
import fcntl
import glob
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import sensor_calls
from sensor_calls import CallChecks, Run, ScratchDirectory

# The loader that runs the exe: wine64 for the 64-bit exe unless the
# environment names another, /usr/lib/wine/wine (with WINEARCH=win32) for the
# 32-bit one.
LOADER = os.environ.get("OLTSENSOR_WINE_LOADER", "/usr/lib/wine/wine64")
WINESERVER = next((p for p in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver32")
                   if os.path.exists(p)), "/usr/lib/wine/wineserver64")
# Where Debian installs the wine.inf that wineboot installs into a prefix.
WINE_INF = ("/usr/share/wine/wine.inf", "/usr/lib/wine/wine.inf")
# How often a command is started when wine, not the exe, fails it; and how
# often a prefix is made.
ATTEMPTS = 3
EXE = None
PREFIX = None
REPO = None
# The zone a run is in unless a test names another.
TZ = "America/Sao_Paulo"


def configure(argv):
    """Takes EXE, PREFIX and REPO off the command line; returns the rest."""
    global EXE, PREFIX, REPO
    if len(argv) < 4:
        sys.exit("usage: %s EXE PREFIX REPO [unittest options]" % argv[0])
    EXE, PREFIX, REPO = (os.path.abspath(a) for a in argv[1:4])
    if not os.path.isfile(EXE):
        sys.exit("%s: no such file (run tools/build-windows)" % EXE)
    return [argv[0]] + argv[4:]


def main():
    unittest.main(argv=configure(sys.argv), verbosity=2)


def wine_environment(tz):
    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": os.environ.get("HOME", "/root"),
        "TZ": tz,
        "WINEPREFIX": PREFIX,
        "WINELOADER": LOADER,
        "WINEDEBUG": "-all",
        # The server binary, not Debian's wrapper script, which adds -p0.
        "WINESERVER": WINESERVER,
        # No Mono or Gecko installer prompts in a fresh prefix, and no
        # debugger for a program that crashes: under qemu winedbg never ends,
        # and the crashed program (a service of a first boot, say) waits for
        # it for ever. A crash ends the program, as wine reports it.
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winedbg.exe=d",
    }
    if "WINEARCH" in os.environ:
        env["WINEARCH"] = os.environ["WINEARCH"]
    return env


def prefix_settled():
    """Whether wineboot has finished setting the prefix up: the registry
    files are there and the stamp it writes once wine.inf is installed names
    the installed wine.inf. A stamp that is missing or names another makes
    the next wine process update the prefix while it starts."""
    for name in ("system.reg", "user.reg", "userdef.reg"):
        if not os.path.isfile(os.path.join(PREFIX, name)):
            return False
    try:
        with open(os.path.join(PREFIX, ".update-timestamp")) as f:
            stamp = f.read().split()
    except OSError:
        return False
    inf = next((p for p in WINE_INF if os.path.exists(p)), None)
    return bool(stamp) and (inf is None or stamp[0] == str(int(os.stat(inf).st_mtime)))


def ensure_prefix():
    """Creates the wine prefix once; concurrent test processes wait for it.

    The prefix is ready only when wineboot has installed it and its session
    has ended: processes started while the services of a first boot still
    come up, or while the server still writes the registry, fail to start
    now and then ("ShellExecuteEx failed", or killed). So wineboot runs under
    a server started here, which ends a few seconds after the last process
    of the session (wine would start Debian's wrapper, which keeps the server
    for ever), and `wineserver -w` waits for that end. wineboot itself may
    be killed by the server as it exits (see wine_failure); what counts is
    whether the prefix is complete afterwards. Creating it prints wine's own
    notices, which must not reach a test."""
    os.makedirs(os.path.dirname(PREFIX), exist_ok=True)
    with open(PREFIX + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if prefix_settled():
            return
        env = wine_environment("UTC")
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                 "stderr": subprocess.DEVNULL}
        problems = []
        for attempt in range(1, ATTEMPTS + 1):
            if os.path.exists(PREFIX):
                subprocess.run([WINESERVER, "-k"], env=env, timeout=60, **quiet)
                shutil.rmtree(PREFIX, ignore_errors=True)
            os.makedirs(PREFIX)
            try:
                start_bare_server(env, [])
                boot = subprocess.run([LOADER, "wineboot", "--init"], env=env, timeout=300,
                                      **quiet)
                # Under an emulator (32-bit wine where the kernel runs no
                # 32-bit programs) a first boot now and then hangs.
                subprocess.run([WINESERVER, "-w"], env=env, timeout=300, **quiet)
            except subprocess.TimeoutExpired as e:
                subprocess.run([WINESERVER, "-k"], env=env, timeout=60, **quiet)
                problems.append("%s timed out" % e.cmd[-1])
                continue
            if prefix_settled():
                if problems:
                    note("wine prefix %s made on attempt %d of %d (before: %s)"
                         % (PREFIX, attempt, ATTEMPTS, "; ".join(problems)))
                return
            problems.append("wineboot ended with status %d and left the prefix incomplete"
                            % boot.returncode)
        raise RuntimeError("wine prefix %s not made in %d attempts: %s"
                           % (PREFIX, ATTEMPTS, "; ".join(problems)))


def note(message):
    """A line in the test's output about wine, not about the exe."""
    print("[wine] " + message, file=sys.stderr, flush=True)


def server_running():
    """Whether a wineserver listens for the prefix (its socket lives in a
    per-user directory under /tmp whose name varies between wine builds)."""
    st = os.stat(PREFIX)
    pattern = "server-%x-%x/socket" % (st.st_dev, st.st_ino)
    return bool(glob.glob("/tmp/.wine-%d/%s" % (os.getuid(), pattern)) +
                glob.glob("/tmp/wine-*/%s" % pattern))


def start_server():
    """Makes sure a wineserver with a booted session serves the prefix.

    Without one, every run boots a whole wine session first (its services
    start, a second or more) and the session ends with the run. So a server
    that lingers a minute after its last process is started here, and
    a warm-up run boots the session; runs made while it lives start at once.
    When the server has gone, the next run calls this again. A server that
    another test process started is used as is.
    """
    if server_running():
        return
    env = wine_environment("UTC")
    start_bare_server(env, ["--persistent=60"])
    subprocess.run([LOADER, cmd_exe(), "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def end_session():
    """Ends the prefix's wine session: its server and every process in it."""
    subprocess.run([WINESERVER, "-k"], env=wine_environment("UTC"), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def cmd_exe():
    """cmd.exe by its Unix path in the prefix. Named as `wine cmd`, wine
    starts it through start.exe, a third process whose end under an
    emulator on a busy machine is more often than not too slow for the
    server, which then kills it (see wine_failure)."""
    return os.path.join(PREFIX, "drive_c", "windows", "system32", "cmd.exe")


def start_bare_server(env, options):
    """Starts the server binary for the prefix and waits until it listens.
    The server puts itself in the background once its socket is open."""
    subprocess.run([WINESERVER, *options], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    deadline = time.time() + 30
    while not server_running() and time.time() < deadline:
        time.sleep(0.05)


def wait_or_kill(process, timeout):
    """The exit status of `process`; one still running after `timeout`
    seconds is killed (a hung exe would otherwise keep the wine session, and
    with it the server, alive) and the wait fails."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise


# What wine writes when it, not the exe, fails to start a program: cmd's
# notice that it could not start one, the loader's and the server's own
# errors, the prefix being updated under a starting process, and qemu's
# report of wine's own process dying. Never a crash of the exe: wine reports
# that as "wine: Unhandled ..." and it stays a failure of the test.
WINE_START_FAILURE = re.compile(
    rb"^(Application could not be started, or no application associated with"
    rb" the specified file\.|ShellExecuteEx failed: .*"
    rb"|wine: (?!Unhandled|Call from).*|wineserver: .*|preloader: .*"
    rb"|qemu: uncaught target signal .*)\r?$")


# Lines of wine or of its emulator crashing beside the exe (a helper process
# under qemu): the exe's own output may be whole, but the run's standard
# error is not the exe's alone.
WINE_CRASH_BESIDE = re.compile(rb"^(qemu: uncaught target signal .*|wine client error:.*)\r?$")


def wine_failure(run):
    """Why `run` tells nothing about the exe, or None when its outcome is
    the exe's.

    - Status -9: the process ended by SIGKILL, which only the server sends
      (this harness kills a run only on its timeout, and then fails). The
      server kills a process whose Windows side has ended when its Unix
      process does not exit within half a second; under an emulator on a
      busy machine that happens, and the exe's exit status is lost.
    - A failed start: the run did not end with status 0 and wrote nothing
      but wine's own start failure lines, or nothing at all. The exe's
      output is only ever the sensor's, and it never ends with another
      status without a word: 1 comes with a log line, 2 with the usage text.
    - A crash beside the exe: standard error holds a line of the emulator or
      of wine's client crashing, which the sensor never writes. A crash of
      the exe itself prints such a line too; it comes back at every attempt,
      and the last attempt's outcome is the test's.
    """
    if run.status == -signal.SIGKILL:
        return "killed by the wine server as it ended, exit status lost"
    if run.status != 0 and not run.out and not run.err:
        return "status %d and no output: the exe did not run" % run.status
    lines = [line for line in (run.out + b"\n" + run.err).split(b"\n") if line.strip()]
    if run.status != 0 and lines and all(WINE_START_FAILURE.match(l) for l in lines):
        return "status %d, %r" % (run.status, b" ".join(lines)[:200])
    crashed = [l for l in run.err.split(b"\n") if WINE_CRASH_BESIDE.match(l)]
    if crashed:
        return "wine or its emulator crashed beside the exe: %r" % b" ".join(crashed)[:200]
    return None


def command_text(command):
    return " ".join(os.path.basename(command[0]) if i == 0 else a
                    for i, a in enumerate(command))


def tree(root):
    """{relative path: (kind, content, mode, mtime_ns)} of everything under
    root; symbolic links are kept as links."""
    entries = {}
    for directory, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(directory, name)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                entry = ("link", os.readlink(path), None)
            elif stat.S_ISDIR(st.st_mode):
                entry = ("dir", None, stat.S_IMODE(st.st_mode))
            else:
                with open(path, "rb") as f:
                    entry = ("file", f.read(), stat.S_IMODE(st.st_mode))
            entries[os.path.relpath(path, root)] = entry + (st.st_mtime_ns,)
    return entries


def shifted(entries, seconds):
    """The entries with their times moved on by `seconds`."""
    step = int(seconds * 1e9)
    return {name: entry[:3] + (entry[3] + step,) for name, entry in entries.items()}


def put_back(root, entries, seconds):
    """Makes root hold exactly `entries`, their times moved on by `seconds`."""
    for name in os.listdir(root):
        path = os.path.join(root, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)
    entries = shifted(entries, seconds)
    for name in sorted(entries, key=lambda n: n.count(os.sep)):
        kind, content, mode, _ = entries[name]
        path = os.path.join(root, name)
        if kind == "dir":
            os.mkdir(path, mode)
        elif kind == "link":
            os.symlink(content, path)
        else:
            with open(path, "wb") as f:
                f.write(content)
            os.chmod(path, mode)
    # Deepest first: setting a time inside a directory changes its own.
    for name in sorted(entries, key=lambda n: -n.count(os.sep)):
        t = entries[name][3]
        os.utime(os.path.join(root, name), ns=(t, t), follow_symlinks=False)


def dos_path(unix_path):
    """The name wine gives a Unix path on its Z: drive."""
    return "Z:" + unix_path.replace("/", "\\")


def run_exe(directory, *args, tz=TZ, timeout=120, restore=True, stdout=None):
    """Runs EXE by its Unix path in `directory`; wine hands it argv[0] as
    dos_path(EXE)."""
    return run_command(directory, [LOADER, EXE, *args], tz, timeout, restore, stdout)


def run_in_cmd(directory, command_line, tz=TZ, timeout=120):
    """Runs a command line through cmd.exe, which passes it on as typed."""
    return run_command(directory, [LOADER, cmd_exe(), "/c", command_line], tz, timeout)


def run_command(directory, command, tz, timeout, restore=True, stdout=None):
    """Runs `command` in `directory` and returns its Run (standard output
    and error as bytes; with the descriptor `stdout`, standard output goes
    there and the Run's is empty). A run that wine failed (see wine_failure) says
    nothing about the exe: it is started again, up to ATTEMPTS times in all,
    each time noted in the test's output. With `restore`, the working
    directory is first put back as the failed run found it, its file times
    moved on by the time that run took, so the new run starts where the
    failed one did; without, it is started on the directory as it is (a
    reader while another run writes)."""
    before = tree(directory) if restore else None
    first = time.time()
    shift = 0
    for attempt in range(1, ATTEMPTS + 1):
        start_server()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.time()
            process = start_command(directory, command, tz,
                                    out if stdout is None else stdout, err)
            try:
                status = wait_or_kill(process, timeout)
            except subprocess.TimeoutExpired:
                # Under an emulator a wine session now and then wedges, and
                # every run in it then sleeps for ever: the session is ended,
                # and the next attempt starts a new one. An exe that hangs by
                # itself hangs at every attempt, and the last one fails.
                if attempt == ATTEMPTS:
                    raise
                end_session()
                note("attempt %d of %d of %s hung in wine (no end after %d s); the wine "
                     "session is ended and the run started again"
                     % (attempt, ATTEMPTS, command_text(command), timeout))
                if restore:
                    shift = time.time() - first
                    put_back(directory, before, shift)
                continue
            ended = time.time()
            out.seek(0)
            err.seek(0)
            run = Run(status, out.read(), err.read(), started, ended, tz)
        failure = wine_failure(run)
        if failure is None or attempt == ATTEMPTS:
            break
        note("attempt %d of %d of %s failed in wine, not in the exe (%s); starting it again"
             % (attempt, ATTEMPTS, command_text(command), failure))
        if restore:
            shift = time.time() - first
            put_back(directory, before, shift)
    if shift:
        # What the run left as put_back made it gets the test's times back,
        # deepest first; what it changed (a file it wrote, a directory it
        # added to) keeps the times the run gave it.
        now = tree(directory)
        moved = shifted(before, shift)
        for name in sorted(before, key=lambda n: -n.count(os.sep)):
            if now.get(name) == moved[name]:
                t = before[name][3]
                os.utime(os.path.join(directory, name), ns=(t, t), follow_symlinks=False)
    return run


def start_command(directory, command, tz, out, err):
    """Starts `command` in `directory` with its standard output and error
    going to the files `out` and `err`. Files, not pipes: wine processes
    that the run may start in the background inherit them, and a pipe would
    stay open until they end."""
    return subprocess.Popen(command, cwd=directory, env=wine_environment(tz),
                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            preexec_fn=lambda: os.umask(0o022))


class WineTest(ScratchDirectory, CallChecks, unittest.TestCase):
    """A scratch working directory per test and the helpers to run the exe
    in it under wine."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        ensure_prefix()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-wine-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_exe(self, *args, tz=TZ, timeout=120, restore=True):
        return run_exe(self.dir, *args, tz=tz, timeout=timeout, restore=restore)

    def run_in_cmd(self, command_line, tz=TZ, timeout=120):
        return run_in_cmd(self.dir, command_line, tz=tz, timeout=timeout)

    def start_command(self, command, tz, out, err):
        return start_command(self.dir, command, tz, out, err)


def lock_stamp_at(epoch_seconds, tz):
    """The lock stamp's text the Windows build writes for a capture begun at
    that second in zone tz: the zone as its offset."""
    return sensor_calls.lock_stamp_at(epoch_seconds, tz, sensor_calls.zone_offset)
