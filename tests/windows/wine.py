"""Runs a Windows exe of the sensor under wine, as a PRTG probe would run it:
in a working directory of its own, with standard output and standard error
captured byte for byte.

Each test module is run as
    /usr/bin/python3 test_x.py EXE PREFIX REPO [unittest options]
where EXE is build-win32/oltsensor.exe or build-win64/oltsensor.exe, PREFIX the wine prefix to use (made
on first use) and REPO the repository root.
"""
import datetime
import fcntl
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zoneinfo

# The loader that runs the exe: wine64 for the 64-bit exe unless the
# environment names another, /usr/lib/wine/wine (with WINEARCH=win32) for the
# 32-bit one.
LOADER = os.environ.get("OLTSENSOR_WINE_LOADER", "/usr/lib/wine/wine64")
WINESERVER = next((p for p in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver32")
                   if os.path.exists(p)), "/usr/lib/wine/wineserver64")
EXE = None
PREFIX = None
REPO = None

LOG_LINE = re.compile(rb"^(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (.*)$")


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
        # No Mono or Gecko installer prompts in a fresh prefix.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    }
    if "WINEARCH" in os.environ:
        env["WINEARCH"] = os.environ["WINEARCH"]
    return env


def ensure_prefix():
    """Creates the wine prefix once; concurrent test processes wait for it.
    Creating it prints wine's own notices, which must not reach a test."""
    os.makedirs(os.path.dirname(PREFIX), exist_ok=True)
    with open(PREFIX + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(PREFIX, "system.reg")):
            return
        env = wine_environment("UTC")
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                 "stderr": subprocess.DEVNULL}
        # Under an emulator (32-bit wine where the kernel runs no 32-bit
        # programs) a first boot now and then hangs: end it and start over
        # from an empty prefix, once.
        for attempt in (1, 2):
            try:
                subprocess.run([LOADER, "wineboot", "--init"], env=env, timeout=300,
                               check=True, **quiet)
                subprocess.run([WINESERVER, "-w"], env=env, timeout=300, **quiet)
                return
            except subprocess.TimeoutExpired:
                subprocess.run([WINESERVER, "-k"], env=env, timeout=60, **quiet)
                if attempt == 2:
                    raise
                shutil.rmtree(PREFIX, ignore_errors=True)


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
    subprocess.Popen([WINESERVER, "--foreground", "--persistent=60"], env=env,
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    deadline = time.time() + 30
    while not server_running() and time.time() < deadline:
        time.sleep(0.05)
    subprocess.run([LOADER, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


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


def dos_path(unix_path):
    """The name wine gives a Unix path on its Z: drive."""
    return "Z:" + unix_path.replace("/", "\\")


class Run:
    def __init__(self, status, out, err, started, ended, tz):
        self.status, self.out, self.err = status, out, err
        self.started, self.ended, self.tz = started, ended, tz

    def __repr__(self):
        return "status %r, stdout %r, stderr %r" % (self.status, self.out[:300], self.err[:600])


class WineTest(unittest.TestCase):
    """A scratch working directory per test and the helpers to run the exe
    in it under wine."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        ensure_prefix()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-wine-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_exe(self, *args, tz="America/Sao_Paulo", timeout=120):
        """Runs EXE by its Unix path; wine hands it argv[0] as dos_path(EXE)."""
        return self.run_command([LOADER, EXE, *args], tz, timeout)

    def run_in_cmd(self, command_line, tz="America/Sao_Paulo", timeout=120):
        """Runs a command line through cmd.exe, which passes it on as typed."""
        return self.run_command([LOADER, "cmd", "/c", command_line], tz, timeout)

    def run_command(self, command, tz, timeout):
        start_server()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            started = time.time()
            status = wait_or_kill(self.start_command(command, tz, out, err), timeout)
            ended = time.time()
            out.seek(0)
            err.seek(0)
            return Run(status, out.read(), err.read(), started, ended, tz)

    def start_command(self, command, tz, out, err):
        """Starts `command` in the working directory with its standard output
        and error going to the files `out` and `err`. Files, not pipes: wine
        processes that the run may start in the background inherit them, and
        a pipe would stay open until they end."""
        return subprocess.Popen(command, cwd=self.dir, env=wine_environment(tz),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                preexec_fn=lambda: os.umask(0o022))

    # --- files of the working directory ------------------------------------

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_file(self, name, data, age=None):
        """Writes the file; `age` in seconds dates it in the past (negative:
        in the future)."""
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        if age is not None:
            t = time.time() - age
            os.utime(self.path(name), (t, t))

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def snapshot(self):
        """{name: (content, mtime_ns)} of every file in the working directory."""
        return {name: (self.read_file(name), os.stat(self.path(name)).st_mtime_ns)
                for name in sorted(os.listdir(self.dir)) if os.path.isfile(self.path(name))}

    # --- assertions --------------------------------------------------------

    def assert_log_lines(self, run, messages):
        """stderr is exactly these messages, one log line each with a single
        LF, stamped with the local time of the run's zone during the run."""
        self.assertTrue(run.err == b"" or run.err.endswith(b"\n"), run)
        self.assertNotIn(b"\r", run.err, run)
        lines = run.err.split(b"\n")[:-1] if run.err else []
        zone = zoneinfo.ZoneInfo(run.tz)
        earliest = datetime.datetime.fromtimestamp(int(run.started), zone).replace(tzinfo=None)
        latest = datetime.datetime.fromtimestamp(int(run.ended) + 1, zone).replace(tzinfo=None)
        got = []
        for line in lines:
            m = LOG_LINE.match(line)
            self.assertIsNotNone(m, "not a log line: %r in %r" % (line, run))
            stamp = datetime.datetime.strptime(m.group(1).decode(), "%Y/%m/%d %H:%M:%S")
            self.assertTrue(earliest <= stamp <= latest,
                            "log time %s outside the run (%s .. %s, TZ=%s)"
                            % (stamp, earliest, latest, run.tz))
            got.append(m.group(2).decode("utf-8"))
        self.assertEqual(got, list(messages), run)


def zone_text(offset_seconds):
    """The zone abbreviation the Windows build writes: the offset as tz data
    writes it for zones without a name ("-03", "+0530")."""
    sign = "-" if offset_seconds < 0 else "+"
    minutes = abs(offset_seconds) // 60
    if minutes % 60:
        return "%s%02d%02d" % (sign, minutes // 60, minutes % 60)
    return "%s%02d" % (sign, minutes // 60)


def lock_stamp_at(epoch_seconds, tz):
    """The lock file content the Windows build writes for a capture begun at
    that second in zone tz."""
    t = datetime.datetime.fromtimestamp(epoch_seconds, zoneinfo.ZoneInfo(tz))
    offset = int(t.utcoffset().total_seconds())
    return "%s %s %d %s %s %s %s" % (t.strftime("%a"), t.strftime("%b"), t.day,
                                     t.strftime("%H:%M:%S"), t.strftime("%z"),
                                     zone_text(offset), t.strftime("%Y"))
