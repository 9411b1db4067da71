"""Driver of bench/run: starts the simulated OLT of each size, measures the
sensor's capture and the net-snmp comparison client against it, and the
sensor's signal capture, then the cached call, and prints the figures. Run through bench/run, which builds the
tools first."""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ADDRESS = "127.0.30.1"
COMMUNITY = "wenk"
# ONUs -> (slots, PONs per slot, ONUs per PON)
SHAPES = {1024: (8, 8, 16), 8192: (16, 8, 64), 32768: (16, 16, 128)}
OIDS_PER_GET = 90
WALK_PAGE = 50
KINDS = ("walk_pages", "auth_gets", "status_gets", "power_gets", "other_gets", "getnexts")
KIND_LABELS = {"walk_pages": "GETBULK walk pages", "auth_gets": "authorisation GETs",
               "status_gets": "status GETs", "power_gets": "receive-power GETs",
               "other_gets": "other GETs", "getnexts": "GETNEXTs"}
MIB = 1024.0


def least_requests(n):
    """The fewest requests a capture of n ONUs can send: a walk page per 50
    indexes plus the page that finds the column's end, one GET per 90 OIDs."""
    return {"walk_pages": n // WALK_PAGE + 1,
            "auth_gets": -(-6 * n // OIDS_PER_GET),
            "status_gets": -(-n // OIDS_PER_GET),
            "power_gets": 0, "other_gets": 0, "getnexts": 0}


def least_signal_requests(n, online):
    """The fewest requests a signal capture of n ONUs, `online` of them
    ONLINE, can send: the status column's walk pages (one per 50 ONUs plus
    the page that finds its end), one receive-power GET per 90 ONLINE ONUs."""
    return {"walk_pages": n // WALK_PAGE + 1, "auth_gets": 0, "status_gets": 0,
            "power_gets": -(-online // OIDS_PER_GET), "other_gets": 0, "getnexts": 0}


class Agent:
    """bench/agent's olt_agent on ADDRESS:161, serving one OLT shape."""

    def __init__(self, tool, shape, workdir):
        self.stats = os.path.join(workdir, "agent-stats")
        slots, pons, onus = shape
        self.proc = subprocess.Popen(
            [tool, "-address", ADDRESS, "-community", COMMUNITY, "-slots", str(slots),
             "-pons", str(pons), "-onus", str(onus), "-stats", self.stats],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("ready "):
            self.stop()
            sys.exit("olt_agent did not start: %r" % line)
        self.info = dict(f.split("=", 1) for f in line.split()[1:])

    def take_counts(self):
        """The agent's counts since the last call, by kind."""
        if os.path.exists(self.stats):
            os.remove(self.stats)
        self.proc.send_signal(signal.SIGUSR1)
        deadline = time.time() + 10
        while not os.path.exists(self.stats):
            if time.time() > deadline:
                sys.exit("olt_agent wrote no counts")
            time.sleep(0.01)
        counts = {}
        with open(self.stats) as f:
            for line in f:
                fields = line.split()
                if fields[0] in KINDS:
                    kv = dict(x.split("=", 1) for x in fields[1:])
                    counts[fields[0]] = {
                        "requests": int(kv["requests"]),
                        "per_request": kv["per_request"]}
                elif fields[0].startswith("ignored="):
                    counts["ignored"] = int(fields[0].split("=")[1])
        return counts

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# glibc gives a freed heap top back to the system once it passes 128 KiB, and
# takes it again on the next allocation; net-snmp allocates and frees a 64 KiB
# receive buffer per response, so by default each of its requests costs page
# faults. Its figures are also taken with the threshold raised.
HEAP_KEPT = {"GLIBC_TUNABLES": "glibc.malloc.trim_threshold=4194304"}


def measured(measure, command, workdir, env=None):
    """Runs command under bench's measure tool; returns its figures."""
    out = os.path.join(workdir, "measure.out")
    proc = subprocess.run([measure, out] + command, cwd=workdir, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True,
                          env=dict(os.environ, **(env or {})))
    with open(out) as f:
        figures = {k: float(v) for k, v in (x.split("=") for x in f.read().split())}
    if proc.returncode != 0:
        sys.exit("%s failed (status %d): %s" % (command[0], proc.returncode, proc.stderr))
    figures["stdout"] = proc.stdout
    return figures


def callgrind_instructions(sensor, workdir):
    """The user-space instructions of one capture under callgrind."""
    lock = os.path.join(workdir, "olt_%s.xml" % ADDRESS)
    if os.path.exists(lock):
        os.remove(lock)
    out = os.path.join(workdir, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
                          + sensor, cwd=workdir, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    m = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not m:
        sys.exit("the capture under callgrind failed: %s" % proc.stderr[-2000:])
    return int(m.group(1))


def report_total(workdir):
    path = os.path.join(workdir, "olt_%s_online.xml" % ADDRESS)
    with open(path) as f:
        m = re.search(r"<channel>Total</channel><value>(\d+)</value>", f.read())
    return int(m.group(1)) if m else None


def signal_readings(workdir):
    """The Readings channel of the per-OLT signal report."""
    path = os.path.join(workdir, "olt_%s_signal.xml" % ADDRESS)
    with open(path) as f:
        m = re.search(r"<channel>Readings</channel><value>(\d+)</value>", f.read())
    return int(m.group(1)) if m else None


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def fmt_counts(counts):
    return {k: counts[k]["requests"] for k in KINDS}


def bench_size(args, n):
    shape = SHAPES[n]
    workdir = tempfile.mkdtemp(prefix="oltsensor-bench-%d-" % n)
    tools = os.path.join(args.build, "bench")
    measure = os.path.join(tools, "measure")
    sensor = [args.sensor, "-address", ADDRESS,
              "-community", COMMUNITY, "-type", "onlineolt"]
    netsnmp = [os.path.join(tools, "netsnmp_capture"), ADDRESS, COMMUNITY]
    signal_sensor = sensor[:-1] + ["signalolt"]
    agent = Agent(os.path.join(tools, "olt_agent"), shape, workdir)
    result = {"n": n, "shape": shape, "online": int(agent.info["online"]), "workdir": workdir,
              "agent": agent}
    try:
        sensor_runs, netsnmp_runs, sensor_counts, netsnmp_counts = [], [], [], []
        kept_runs, signal_runs, signal_counts = [], [], []
        for _ in range(args.runs):
            lock = os.path.join(workdir, "olt_%s.xml" % ADDRESS)
            if os.path.exists(lock):
                os.remove(lock)  # the next call captures again
            sensor_runs.append(measured(measure, sensor, workdir))
            sensor_counts.append(agent.take_counts())
            netsnmp_runs.append(measured(measure, netsnmp, workdir))
            netsnmp_counts.append(agent.take_counts())
            kept_runs.append(measured(measure, netsnmp, workdir, HEAP_KEPT))
            netsnmp_counts.append(agent.take_counts())
            stamp = os.path.join(workdir, "olt_%s_signal_stamp.xml" % ADDRESS)
            if os.path.exists(stamp):
                os.remove(stamp)  # the next signal call captures again
            signal_runs.append(measured(measure, signal_sensor, workdir))
            signal_counts.append(agent.take_counts())
        if n == 32768:
            result["instructions"] = callgrind_instructions(sensor, workdir)
            agent.take_counts()  # the callgrind run's requests are not counted
        result.update(sensor=sensor_runs, netsnmp=netsnmp_runs, sensor_counts=sensor_counts,
                      kept=kept_runs, signal=signal_runs, signal_counts=signal_counts,
                      signal_readings=signal_readings(workdir),
                      netsnmp_counts=netsnmp_counts, total=report_total(workdir),
                      netsnmp_online=int(re.search(r"online=(\d+)",
                                                   netsnmp_runs[-1]["stdout"]).group(1)))
    except BaseException:
        agent.stop()
        raise
    return result


def cached_call(args, size_result):
    """hyperfine of a sensor call inside the freshness window against cat of
    the same report file, in the working directory of a finished capture."""
    workdir = size_result["workdir"]
    sensor = args.sensor
    report = "olt_%s_online.xml" % ADDRESS
    lock = os.path.join(workdir, "olt_%s.xml" % ADDRESS)
    lock_time = os.stat(lock).st_mtime
    export = os.path.join(workdir, "hyperfine.json")
    proc = subprocess.run(
        ["hyperfine", "-N", "--style", "none", "--warmup", str(args.warmup), "--runs",
         str(args.cached_runs), "--export-json", export,
         "%s -address %s -community %s -type onlineolt" % (sensor, ADDRESS, COMMUNITY),
         "cat %s" % report],
        cwd=workdir, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    with open(export) as f:
        results = json.load(f)["results"]
    counts = size_result["agent"].take_counts()
    sent = sum(counts[k]["requests"] for k in KINDS)
    return {"sensor": results[0], "cat": results[1], "requests": sent,
            "outliers": "outliers" in proc.stderr,
            "lock_unchanged": os.stat(lock).st_mtime == lock_time, "report": report}


def row(label, *cells, width=12):
    return "  %-26s" % label + "".join("%*s" % (width, c) for c in cells)


def print_size(r):
    n, (slots, pons, onus) = r["n"], r["shape"]
    fewest = least_requests(n)
    s_counts = [fmt_counts(c) for c in r["sensor_counts"]]
    t_counts = [fmt_counts(c) for c in r["netsnmp_counts"]]
    steady = all(c == s_counts[0] for c in s_counts) and all(c == t_counts[0] for c in t_counts)
    print("\n== %s ONUs: %d slots x %d PONs x %d ONUs, %s ONLINE ==" %
          (format(n, ","), slots, pons, onus, format(r["online"], ",")))
    print(row("requests", "sensor", "least", "net-snmp"))
    for k in KINDS:
        print(row(KIND_LABELS[k], s_counts[0][k], fewest[k], t_counts[0][k]))
    last = r["sensor_counts"][0]
    print("  OIDs per request (OIDs x requests), sensor: walk %s; auth %s; status %s"
          % (last["walk_pages"]["per_request"], last["auth_gets"]["per_request"],
             last["status_gets"]["per_request"]))
    if not steady:
        print("  note: the request counts differed between runs")
    r["exact"] = steady and s_counts[0] == fewest

    s, t, k = r["sensor"], r["netsnmp"], r["kept"]
    cpu = lambda runs: statistics.median(x["user_s"] + x["sys_s"] for x in runs)
    least_cpu = lambda runs: min(x["user_s"] + x["sys_s"] for x in runs)
    ratio = lambda a, b: "%.2f" % (a / b) if b else "-"
    print(row("cost (median of %d runs)" % len(s), "sensor", "net-snmp", "ours/theirs",
              "heap kept*", "ours/that"))
    for label, key, unit, form in (("wall time (s)", "wall_s", 1, "%.3f"),
                                   ("user CPU (s)", "user_s", 1, "%.3f"),
                                   ("system CPU (s)", "sys_s", 1, "%.3f"),
                                   ("peak resident memory (MiB)", "maxrss_kib", MIB, "%.1f")):
        a, b, c = (median(x, key) / unit for x in (s, t, k))
        print(row(label, form % a, form % b, ratio(a, b), form % c, ratio(a, c)))
    a, b, c = cpu(s), cpu(t), cpu(k)
    print(row("CPU time, user+system (s)", "%.3f" % a, "%.3f" % b, ratio(a, b), "%.3f" % c,
              ratio(a, c)))
    la, lb, lc = least_cpu(s), least_cpu(t), least_cpu(k)
    print(row("  least of the runs (s)", "%.3f" % la, "%.3f" % lb, ratio(la, lb), "%.3f" % lc,
              ratio(la, lc)))
    for label, key in (("minor page faults", "minflt"), ("context switches, waits", "nvcsw"),
                       ("context switches, preempted", "nivcsw"),
                       ("most sockets open at once", "max_sockets")):
        print(row(label, "%d" % median(s, key), "%d" % median(t, key), "", "%d" % median(k, key)))
    requests = sum(s_counts[0].values())
    switches = median(s, "nvcsw") + median(s, "nivcsw")
    print("  sensor: %.2f context switches per request (%d requests); most sockets in any run: %d"
          % (switches / requests, requests, max(x["max_sockets"] for x in s)))
    if "instructions" in r:
        print("  sensor: %s user-space instructions under callgrind (one capture)"
              % format(r["instructions"], ","))
    ra, rb = median(s, "maxrss_kib") / MIB, median(t, "maxrss_kib") / MIB
    print("  * net-snmp again with glibc's heap trim threshold raised to 4 MiB (%s)"
          % HEAP_KEPT["GLIBC_TUNABLES"])
    print("  check: ONLINE in the sensor's report %s, counted by the net-snmp client %s, "
          "held by the agent %s" % (r["total"], r["netsnmp_online"], r["online"]))
    r["cpu_ratio"], r["cpu_ratio_kept"], r["rss"], r["rss_theirs"] = a / b, a / c, ra, rb
    r["switches_per_request"] = switches / requests
    r["max_sockets"] = max(x["max_sockets"] for x in s)
    print_signal(r)


def print_signal(r):
    """The signal capture of the same OLT: its requests next to the least,
    its cost next to the five-minute capture's."""
    n, online = r["n"], r["online"]
    fewest = least_signal_requests(n, online)
    counts = [fmt_counts(c) for c in r["signal_counts"]]
    print("  -- signal capture (-type signalolt) --")
    print(row("requests", "sensor", "least"))
    for k in KINDS:
        print(row(KIND_LABELS[k], counts[0][k], fewest[k]))
    if not all(c == counts[0] for c in counts):
        print("  note: the signal request counts differed between runs")
    r["signal_exact"] = all(c == fewest for c in counts)
    sig, cap = r["signal"], r["sensor"]
    cpu = lambda runs: statistics.median(x["user_s"] + x["sys_s"] for x in runs)
    print(row("cost (median of %d runs)" % len(sig), "signal", "5-min", "ratio"))
    for label, key, unit, form in (("wall time (s)", "wall_s", 1, "%.3f"),
                                   ("user CPU (s)", "user_s", 1, "%.3f"),
                                   ("system CPU (s)", "sys_s", 1, "%.3f"),
                                   ("peak resident memory (MiB)", "maxrss_kib", MIB, "%.1f")):
        a, b = median(sig, key) / unit, median(cap, key) / unit
        print(row(label, form % a, form % b, "%.2f" % (a / b) if b else "-"))
    a, b = cpu(sig), cpu(cap)
    print(row("CPU time, user+system (s)", "%.3f" % a, "%.3f" % b, "%.2f" % (a / b) if b else "-"))
    print("  check: readings in the signal report %s of %s ONLINE ONUs (the agent gives one in 97"
          " out of range)" % (r["signal_readings"], format(online, ",")))
    r["signal_rss"] = median(sig, "maxrss_kib") / MIB


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--sensor", help="another oltsensor binary to measure (default: the build's)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="+", default=sorted(SHAPES),
                        choices=sorted(SHAPES))
    parser.add_argument("--cached-runs", type=int, default=1000)
    parser.add_argument("--warmup", type=int, default=50)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.sensor = os.path.abspath(args.sensor or os.path.join(args.build, "oltsensor"))

    print("oltsensor benchmark of %s: agent %s:161, %d runs per capture, %s, load average %s"
          % (args.sensor, ADDRESS, args.runs, time.strftime("%Y-%m-%d %H:%M"),
             " ".join("%.1f" % x for x in os.getloadavg())))
    results = []
    try:
        for n in args.sizes:
            if results:
                results[-1]["agent"].stop()  # one agent at a time on ADDRESS:161
            r = bench_size(args, n)
            results.append(r)
            print_size(r)
        largest = results[-1]
        cached = cached_call(args, largest)
    finally:
        for r in results:
            r["agent"].stop()

    s, c = cached["sensor"], cached["cat"]
    print("\n== cached call (%s ONUs' report, %d runs, hyperfine) ==" %
          (format(largest["n"], ","), args.cached_runs))
    print(row("", "sensor", "cat", "ratio"))
    print(row("mean (ms)", "%.3f" % (s["mean"] * 1e3), "%.3f" % (c["mean"] * 1e3),
              "%.2f" % (s["mean"] / c["mean"])))
    print(row("median (ms)", "%.3f" % (s["median"] * 1e3), "%.3f" % (c["median"] * 1e3),
              "%.2f" % (s["median"] / c["median"])))
    print(row("user CPU, mean (ms)", "%.3f" % (s["user"] * 1e3), "%.3f" % (c["user"] * 1e3)))
    print(row("system CPU, mean (ms)", "%.3f" % (s["system"] * 1e3), "%.3f" % (c["system"] * 1e3)))
    print("  requests sent to the agent during the cached calls: %d; lock file %s%s"
          % (cached["requests"], "untouched" if cached["lock_unchanged"] else "RESTAMPED",
             "; hyperfine saw statistical outliers" if cached["outliers"] else ""))

    print("\n== goals ==")
    exact = all(r["exact"] for r in results)
    print("  requests exactly the least at every size: %s" % ("met" if exact else "MISSED"))
    exact = all(r["signal_exact"] for r in results)
    print("  signal capture: requests exactly the least at every size: %s"
          % ("met" if exact else "MISSED"))
    if largest["n"] == 32768:
        ratio = largest["cpu_ratio"]
        print("  capture CPU at 32,768 ONUs <= 1/12 of net-snmp's: %.3f, %s "
              "(%.2f of net-snmp's with its heap kept)"
              % (ratio, "met" if ratio <= 1 / 12 else "MISSED", largest["cpu_ratio_kept"]))
        count = largest["instructions"]
        print("  user-space instructions at 32,768 ONUs <= 250 M: %.0f M, %s"
              % (count / 1e6, "met" if count <= 250e6 else "MISSED"))
        per = largest["switches_per_request"]
        print("  context switches at 32,768 ONUs about one per request or fewer: %.2f, %s"
              % (per, "met" if per <= 1.25 else "MISSED"))
        ok = largest["rss"] <= 8
        print("  peak memory at 32,768 ONUs <= 8 MiB: %.1f MiB, %s"
              % (largest["rss"], "met" if ok else "MISSED"))
    most = max(r["max_sockets"] for r in results)
    print("  sockets open at once <= 4 at every size: at most %d, %s"
          % (most, "met" if most <= 4 else "MISSED"))
    ratio = s["mean"] / c["mean"]
    print("  cached call <= 1.5 x cat: %.2f (mean), %s" % (ratio, "met" if ratio <= 1.5 else "MISSED"))
    for r in results:
        shutil.rmtree(r["workdir"], ignore_errors=True)


if __name__ == "__main__":
    main()
