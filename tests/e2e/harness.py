"""Shared pieces of the end-to-end suite: the built sensor run as PRTG runs it,
in a scratch working directory, against a simulated OLT served by snmpsim on
UDP port 161 of a loopback address of its own.

Each test module is run as
    /usr/bin/python3 test_x.py SENSOR REPO [unittest options]
where SENSOR is the built oltsensor and REPO the repository root.
"""
import datetime
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zoneinfo

SENSOR = None
REPO = None
simolt = None  # tools/simolt/simolt.py, imported by configure()

LOG_LINE = re.compile(r"^(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (.*)$")
LOCK_STAMP = re.compile(
    r"^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
    r"[1-9]\d? \d{2}:\d{2}:\d{2} [+-]\d{4} \S+ \d{4}$")
COMMUNITY = "olt-e2e"
CAPTURE_OUTCOME = re.compile(r"^olt_.*_capture\.txt$")


def configure(argv):
    """Takes SENSOR and REPO off the command line; returns the rest."""
    global SENSOR, REPO, simolt
    if len(argv) < 3:
        sys.exit("usage: %s SENSOR REPO [unittest options]" % argv[0])
    SENSOR = os.path.abspath(argv[1])
    REPO = os.path.abspath(argv[2])
    sys.path.insert(0, os.path.join(REPO, "tools", "simolt"))
    import simolt as module
    simolt = module
    return [argv[0]] + argv[3:]


def main():
    unittest.main(argv=configure(sys.argv), verbosity=2)


def lock_stamp_at(epoch_seconds, tz):
    """The lock file content for a capture begun at that second in zone tz."""
    t = datetime.datetime.fromtimestamp(epoch_seconds, zoneinfo.ZoneInfo(tz))
    return "%s %s %d %s %s %s %s" % (t.strftime("%a"), t.strftime("%b"), t.day,
                                     t.strftime("%H:%M:%S"), t.strftime("%z"),
                                     t.tzname(), t.strftime("%Y"))


class SimulatedOlt:
    """An snmpsim agent that serves a described OLT on ADDRESS:161."""

    def __init__(self, root, address, community):
        assert address.startswith("127."), address
        self.address = address
        self.community = community
        self.root = root
        self.state_dir = None
        self.generation = 0

    def start(self, desc):
        self.generation += 1
        base = os.path.join(self.root, "agent-%s-%d" % (self.address, self.generation))
        data_dir = os.path.join(base, "data")
        simolt.write_snmprec(desc, data_dir, self.community)
        self.state_dir = os.path.join(base, "state")
        subprocess.run([os.path.join(REPO, "tools", "snmpsim-agent"), "start", self.address,
                        "161", data_dir, self.state_dir], check=True, timeout=600)

    def stop(self):
        if self.state_dir is not None:
            subprocess.run([os.path.join(REPO, "tools", "snmpsim-agent"), "stop",
                            self.state_dir], check=True, timeout=60)
            self.state_dir = None

    def serve(self, desc):
        """Serves another description from now on."""
        self.stop()
        self.start(desc)


class SensorRun:
    def __init__(self, status, out, err, started, ended, tz):
        self.status, self.out, self.err = status, out, err
        self.started, self.ended, self.tz = started, ended, tz

    def __repr__(self):
        return "status %r, stdout %r, stderr %r" % (self.status, self.out[:300], self.err)


class EndToEnd(unittest.TestCase):
    """A scratch working directory per test, and the helpers to run the sensor
    in it and to look at what it left there."""

    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oltsensor-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.agents_root = tempfile.mkdtemp(prefix="oltsensor-e2e-agents-")
        self.addCleanup(shutil.rmtree, self.agents_root, ignore_errors=True)

    # --- the simulated OLT -------------------------------------------------

    def start_olt(self, desc, address, community=COMMUNITY):
        olt = SimulatedOlt(self.agents_root, address, community)
        self.addCleanup(olt.stop)
        olt.start(desc)
        return olt

    # --- the sensor --------------------------------------------------------

    def run_sensor(self, *args, tz="America/Sao_Paulo", timeout=90, max_files=None):
        """Runs the sensor to its end; `max_files` limits the descriptors it
        may hold open (RLIMIT_NOFILE)."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": tz}

        def prepare():
            os.umask(0o022)
            if max_files is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE, (max_files, max_files))

        started = time.time()
        p = subprocess.run([SENSOR, *args], cwd=self.dir, env=env, capture_output=True,
                           timeout=timeout, preexec_fn=prepare)
        ended = time.time()
        return SensorRun(p.returncode, p.stdout, p.stderr.decode("utf-8", "replace"),
                         started, ended, tz)

    def start_sensor(self, *args, tz="America/Sao_Paulo"):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": tz}
        return subprocess.Popen([SENSOR, *args], cwd=self.dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: os.umask(0o022))

    def capture_args(self, address, kind="onlineolt", slot=None, community=COMMUNITY):
        args = ["-address", address, "-type", kind]
        if community is not None:
            args += ["-community", community]
        if slot is not None:
            args += ["-slot", str(slot)]
        return args

    # --- files of the working directory ------------------------------------

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_file(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def set_age(self, name, seconds):
        """Dates the file `seconds` in the past (negative: in the future)."""
        t = time.time() - seconds
        os.utime(self.path(name), (t, t))
        return t

    def files(self):
        return sorted(os.listdir(self.dir))

    def snapshot(self):
        """{name: (content, mtime_ns)} of every regular file."""
        result = {}
        for name in self.files():
            st = os.stat(self.path(name))
            if os.path.isfile(self.path(name)):
                result[name] = (self.read_file(name), st.st_mtime_ns)
        return result

    # --- assertions --------------------------------------------------------

    def assert_log_lines(self, run, messages):
        """stderr is exactly these messages, one log line each, stamped with
        the local time (of the run's TZ) at which the run took place."""
        self.assertTrue(run.err == "" or run.err.endswith("\n"), run)
        lines = run.err.split("\n")[:-1] if run.err else []
        got = []
        zone = zoneinfo.ZoneInfo(run.tz)
        earliest = datetime.datetime.fromtimestamp(int(run.started), zone).replace(tzinfo=None)
        latest = datetime.datetime.fromtimestamp(int(run.ended) + 1, zone).replace(tzinfo=None)
        for line in lines:
            m = LOG_LINE.match(line)
            self.assertIsNotNone(m, "not a log line: %r in %r" % (line, run))
            stamp = datetime.datetime.strptime(m.group(1), "%Y/%m/%d %H:%M:%S")
            self.assertTrue(earliest <= stamp <= latest,
                            "log time %s outside the run (%s .. %s, TZ=%s)"
                            % (stamp, earliest, latest, run.tz))
            got.append(m.group(2))
        self.assertEqual(got, list(messages), run)

    def assert_printed(self, run, document):
        """A normal run that printed `document` and logged nothing."""
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.out, document.encode() + b"\n" if isinstance(document, str)
                         else document + b"\n")
        self.assert_log_lines(run, [])

    def assert_error_document(self, run, status, begins):
        """Standard output is one error document, and one line feed, whose
        text begins with `begins`; the call ended with `status`."""
        self.assertEqual(run.status, status, run)
        self.assertTrue(run.out.endswith(b"\n") and b"\n" not in run.out[:-1], run)
        root = ElementTree.fromstring(run.out[:-1])
        self.assertEqual((root.tag, [e.tag for e in root]), ("prtg", ["error", "text"]), run)
        self.assertEqual(root.find("error").text, "1")
        self.assertTrue(root.find("text").text.startswith(begins), run)

    def assert_no_report(self, run, name):
        """A call that found no report `name`: status 0, nothing logged, and
        an error document that names it."""
        self.assert_error_document(run, 0, "No report %s yet: " % name)
        self.assert_log_lines(run, [])

    def assert_lock_stamped(self, address, run):
        """The lock file holds the time at which `run` began, in its TZ, and
        its modification time lies within the run."""
        content = self.read_file(simolt.lock_file_name(address)).decode("utf-8")
        self.assertRegex(content, LOCK_STAMP)
        mtime = os.stat(self.path(simolt.lock_file_name(address))).st_mtime
        self.assertGreaterEqual(mtime, int(run.started))
        self.assertLessEqual(mtime, run.ended + 1)
        seconds = range(int(run.started), int(run.ended) + 1)
        self.assertIn(content, [lock_stamp_at(s, run.tz) for s in seconds])

    def assert_reports(self, expected, also=()):
        """The working directory holds exactly the expected report files (byte
        for byte, permission bits 0644) plus the names in `also`, and the
        outcome file of each capture that wrote them, which says it
        completed."""
        outcomes = [f for f in self.files() if CAPTURE_OUTCOME.match(f)]
        for name in outcomes:
            self.assertRegex(self.read_file(name).decode("ascii"), r"^completed \d+\n\Z", name)
        self.assertEqual(self.files(), sorted(set(expected) | set(also) | set(outcomes)))
        for name, document in expected.items():
            self.assertEqual(self.read_file(name).decode("ascii"), document, name)
            self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, 0o644, name)
