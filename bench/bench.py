"""Driver of bench/run: starts the simulated OLT of each size, measures the
sensor's capture and the net-snmp comparison client against it, and the
sensor's signal capture, then the cached call, and prints the figures; with
--latency, the capture's wall time through bench/relay.py at added round
trips and one capture through a lossy relay instead; with --serial, the
capture's wall time through bench/serial_relay.py, an agent that serves one
request at a time and drops the rest, next to its service time. Run through bench/run,
which builds the tools first."""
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


def syscalls_under_strace(sensor, workdir, address=ADDRESS):
    """The system calls of one capture, all threads, by name, counted by
    strace -c -f."""
    lock = os.path.join(workdir, "olt_%s.xml" % address)
    if os.path.exists(lock):
        os.remove(lock)
    out = os.path.join(workdir, "strace.out")
    proc = subprocess.run(["strace", "-c", "-f", "-o", out] + sensor, cwd=workdir,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        sys.exit("the capture under strace failed: %s" % proc.stderr[-2000:])
    calls = {}
    with open(out) as f:
        for line in f:
            fields = line.split()
            # "% time seconds usecs/call calls [errors] syscall"
            if len(fields) >= 5 and re.match(r"^[0-9.]+$", fields[0]) and fields[3].isdigit():
                calls[fields[-1]] = int(fields[3])
    return calls


def report_total(workdir, address=ADDRESS):
    path = os.path.join(workdir, "olt_%s_online.xml" % address)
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
        result["syscalls"] = syscalls_under_strace(sensor, workdir)
        counts = agent.take_counts()  # the traced run's requests, for calls per request
        result["traced_requests"] = sum(counts[k]["requests"] for k in KINDS)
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
    calls = r["syscalls"]
    total = calls.get("total", 0)
    r["syscalls_per_request"] = total / r["traced_requests"] if r["traced_requests"] else 0
    busiest = sorted(((v, k) for k, v in calls.items() if k != "total"), reverse=True)[:6]
    print("  sensor: %s system calls in one capture (strace -c -f), %.2f per request (%d "
          "requests); most: %s" % (format(total, ","), r["syscalls_per_request"],
                                   r["traced_requests"],
                                   ", ".join("%s %s" % (k, format(v, ",")) for v, k in busiest)))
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


# The latency mode: the sensor talks to bench/relay.py on RELAY_ADDRESS:161,
# which forwards to the agent after a fixed delay each way.
RELAY_ADDRESS = "127.0.30.2"
RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
ONE_WAY_DELAYS_MS = (0.0, 2.5, 10.0, 25.0)


def start_tool(command, what):
    """Starts a bench tool that prints "ready ..." once it listens; exits
    the bench, naming `what`, when it does not."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    if not line.startswith("ready "):
        end_tool(proc)
        sys.exit("%s did not start: %r" % (what, line))
    return proc


def end_tool(proc):
    """Ends a tool started by start_tool: SIGTERM, then a kill after 30 s."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Relay:
    """bench/relay.py on RELAY_ADDRESS:161 in front of the agent, logging
    every datagram to `log`."""

    def __init__(self, delay_ms, log, loss=0.0, seed=1):
        self.log = log
        if os.path.exists(log):
            os.remove(log)
        self.proc = start_tool(
            ["/usr/bin/python3", RELAY, "-listen", RELAY_ADDRESS, "-agent", ADDRESS,
             "-delay", str(delay_ms), "-loss", str(loss), "-seed", str(seed), "-log", log],
            "the relay")

    def stop(self):
        """Ends the relay; returns its log's lines (none if it wrote none)."""
        end_tool(self.proc)
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line.split() for line in f]


def flight(lines, delay_ms):
    """What a relay's log shows of the sensor's requests in flight: a
    request is in flight from the sensor's first send of its ID (when the
    relay got it) until the first answer with that ID reaches the sensor
    (when the relay sent it on); a copy, a send of an ID in flight, adds
    none. Returns the most in flight at any send, and for each datagram
    lost, the number in flight at the first new request the sensor sent
    after its copy of the lost one (None when it sent none after), with the
    counts of copies and losses and how late (ms) each datagram forwarded
    left the relay after its delay."""
    events, losses, late = [], [], []
    for direction, received, forwarded, rid in lines:
        if rid == "-":
            continue
        received = float(received)
        if forwarded in ("-", "?"):
            if forwarded == "-":
                losses.append((received, rid, direction))
            if direction == "up":
                events.append((received, 1, "send", rid))
            continue
        forwarded = float(forwarded)
        late.append((forwarded - received) * 1e3 - delay_ms)
        if direction == "up":
            events.append((received, 1, "send", rid))
        else:
            events.append((forwarded, 0, "answer", rid))
    events.sort()
    outstanding, sends, copies = set(), [], 0
    for when, _, what, rid in events:
        if what == "answer":
            outstanding.discard(rid)
        elif rid in outstanding:
            copies += 1
            sends.append((when, rid, False, len(outstanding)))
        else:
            outstanding.add(rid)
            sends.append((when, rid, True, len(outstanding)))
    after_loss = []
    for lost_at, rid, direction in losses:
        copy = next((i for i, (when, r, new, _) in enumerate(sends)
                     if when > lost_at and r == rid and not new), None)
        following = None
        if copy is not None:
            following = next((n for _, _, new, n in sends[copy + 1:] if new), None)
        after_loss.append(following)
    return {"most": max((n for _, _, _, n in sends), default=0), "after_loss": after_loss,
            "copies": copies, "lost_up": sum(1 for x in losses if x[2] == "up"),
            "lost_down": sum(1 for x in losses if x[2] == "down"), "late": late,
            "lost_thrice": sorted(r for r in set(x[1] for x in losses)
                                  if sum(1 for x in losses if x[1] == r) >= 3)}


def lateness(flights, delay_ms):
    """How late the relay forwarded the datagrams of some runs, in words."""
    late = sorted(x for f in flights for x in f["late"])
    if not late:
        return "no datagram forwarded"
    return ("forwarded %.3f ms after the delay (median), %.3f ms (99th percentile), %.3f ms at "
            "most: %.3f ms added to the round trip on average"
            % (statistics.median(late), late[int(0.99 * (len(late) - 1))], late[-1],
               2 * (delay_ms + statistics.fmean(late))))


def sensor_command(args, address):
    return [args.sensor, "-address", address, "-community", COMMUNITY, "-type", "onlineolt"]


def latency_capture(measure, sensor, address, workdir):
    """One capture from scratch (no lock, no report); fails the bench when
    the capture fails. Returns measure's figures and the report's Total."""
    for name in ("olt_%s.xml", "olt_%s_online.xml"):
        path = os.path.join(workdir, name % address)
        if os.path.exists(path):
            os.remove(path)
    figures = measured(measure, sensor, workdir)
    total = report_total(workdir, address) if os.path.exists(
        os.path.join(workdir, "olt_%s_online.xml" % address)) else None
    if "<error>" in figures["stdout"] or total is None:
        sys.exit("the capture through %s failed: %s" % (address, figures["stdout"][-2000:]))
    return figures, total


def latency_size(args, n):
    """Captures of an OLT of n ONUs direct and through the relay at each
    one-way delay: per path, the runs' figures, the agent's counts, the
    relay's view of the requests in flight, the reports' Totals and, at
    0 ms, the system calls of one capture more."""
    workdir = tempfile.mkdtemp(prefix="oltsensor-latency-%d-" % n)
    tools = os.path.join(args.build, "bench")
    measure = os.path.join(tools, "measure")
    agent = Agent(os.path.join(tools, "olt_agent"), SHAPES[n], workdir)
    log = os.path.join(workdir, "relay.log")
    paths = []
    try:
        for delay in (None,) + ONE_WAY_DELAYS_MS:
            address = ADDRESS if delay is None else RELAY_ADDRESS
            sensor = sensor_command(args, address)
            path = {"delay": delay, "runs": [], "requests": [], "flight": [], "totals": []}
            for _ in range(args.runs):
                relay = Relay(delay, log) if delay is not None else None
                try:
                    figures, total = latency_capture(measure, sensor, address, workdir)
                finally:
                    lines = relay.stop() if relay else []
                counts = agent.take_counts()
                path["runs"].append(figures)
                path["totals"].append(total)
                path["requests"].append(sum(counts[k]["requests"] for k in KINDS))
                if relay:
                    path["flight"].append(flight(lines, delay))
            if not delay:
                relay = Relay(delay, log) if delay is not None else None
                try:
                    calls = syscalls_under_strace(sensor, workdir, address)
                finally:
                    if relay:
                        relay.stop()
                counts = agent.take_counts()
                path["syscalls"] = calls.get("total", 0)
                path["traced_requests"] = sum(counts[k]["requests"] for k in KINDS)
            paths.append(path)
            print_latency_path(n, path, first=len(paths) == 1)
    finally:
        agent.stop()
    totals = sorted(set(t for p in paths for t in p["totals"]))
    print("  check: ONLINE in the sensor's reports %s, held by the agent %s"
          % (" or ".join(str(t) for t in totals), agent.info["online"]))
    shutil.rmtree(workdir, ignore_errors=True)
    return paths


def print_latency_path(n, path, first):
    if first:
        print("\n== %s ONUs: a capture's wall time at added round trips (median of %d runs) =="
              % (format(n, ","), len(path["runs"])))
        print(row("added round trip", "requests", "wall (s)", "floor (s)", "wall/floor",
                  "CPU (s)", "peak MiB", "in flight", width=11))
    delay = path["delay"]
    requests = int(statistics.median(path["requests"]))
    wall = median(path["runs"], "wall_s")
    cpu = statistics.median(x["user_s"] + x["sys_s"] for x in path["runs"])
    rss = median(path["runs"], "maxrss_kib") / MIB
    floor = requests * 2 * (delay or 0) / 1e3
    most = "%d" % max(f["most"] for f in path["flight"]) if path["flight"] else "-"
    label = "0 ms, direct" if delay is None else "%g ms, relay" % (2 * delay)
    print(row(label, requests, "%.3f" % wall, "%.3f" % floor if floor else "-",
              "%.3f" % (wall / floor) if floor else "-", "%.3f" % cpu, "%.1f" % rss, most,
              width=11))
    if path["flight"]:
        print("      relay: %s" % lateness(path["flight"], delay))
    if "syscalls" in path:
        print("      system calls of one more capture (strace -c -f): %s, %.2f per request "
              "(%d requests)" % (format(path["syscalls"], ","),
                                 path["syscalls"] / path["traced_requests"]
                                 if path["traced_requests"] else 0, path["traced_requests"]))
    if len(set(path["requests"])) > 1:
        print("      note: the requests differed between runs: %s" % path["requests"])


def latency_loss(args):
    """One capture of a small OLT through the relay losing args.loss of the
    datagrams each way: the report's ONLINE count next to the agent's, and
    the requests in flight after each loss."""
    n = args.loss_size
    workdir = tempfile.mkdtemp(prefix="oltsensor-loss-%d-" % n)
    tools = os.path.join(args.build, "bench")
    agent = Agent(os.path.join(tools, "olt_agent"), SHAPES[n], workdir)
    log = os.path.join(workdir, "relay.log")
    sensor = sensor_command(args, RELAY_ADDRESS)
    online = int(agent.info["online"])
    print("\n== %s ONUs through the relay losing %g%% of the datagrams each way, %g ms added "
          "round trip, seed %d ==" % (format(n, ","), 100 * args.loss, 2 * args.loss_delay,
                                      args.seed))
    relay = Relay(args.loss_delay, log, args.loss, args.seed)
    failure = None
    try:
        figures, total = latency_capture(os.path.join(tools, "measure"), sensor,
                                         RELAY_ADDRESS, workdir)
    except SystemExit as e:
        failure = e
    finally:
        lines = relay.stop()
        counts = agent.take_counts()
        agent.stop()
    f = flight(lines, args.loss_delay)
    after = f["after_loss"]
    seen = [x for x in after if x is not None]
    print("  datagrams lost: %d of the sensor's, %d of the agent's; copies the sensor sent: %d; "
          "requests the agent answered (copies included): %d"
          % (f["lost_up"], f["lost_down"], f["copies"],
             sum(counts[k]["requests"] for k in KINDS)))
    print("  in flight at the first new request after the copy of each lost datagram: %s"
          % (", ".join(str(x) for x in seen) or "-"))
    print("  most right after a loss: %s (%d of %d losses followed by a copy, then a new "
          "request); most in flight overall: %d"
          % (max(seen) if seen else "-", len(seen), len(after), f["most"]))
    if failure is not None:
        if f["lost_thrice"]:
            print("  the relay lost three datagrams of request %s: the capture's failure is the "
                  "draw's (another --seed draws other losses)" % ", ".join(f["lost_thrice"]))
        raise failure
    print("  wall time %.1f s, CPU %.3f s; ONLINE in the sensor's report %d, held by the agent %d%s"
          % (figures["wall_s"], figures["user_s"] + figures["sys_s"], total, online,
             "" if total == online else "  (DIFFERENT)"))
    shutil.rmtree(workdir, ignore_errors=True)


def latency_main(args):
    # A SIGTERM ends the bench through its finally clauses, which stop the
    # agent and the relay.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by SIGTERM"))
    print("oltsensor latency benchmark of %s: agent %s:161, relay %s:161, %d runs per capture, "
          "%s, load average %s" % (args.sensor, ADDRESS, RELAY_ADDRESS, args.runs,
                                   time.strftime("%Y-%m-%d %H:%M"),
                                   " ".join("%.1f" % x for x in os.getloadavg())))
    print("  floor: requests (counted by the agent) x round trip, the time of one request at "
          "a time; in flight: most requests sent and not yet answered at any send, seen at "
          "the relay")
    for n in args.sizes:
        latency_size(args, n)
    if args.loss > 0:
        latency_loss(args)


# The serial mode: the sensor talks to bench/serial_relay.py on
# RELAY_ADDRESS:161, which lets the agent serve one request at a time and
# drops every request that comes while it serves another.
SERIAL_RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "serial_relay.py")
# ONUs -> (slots, PONs per slot, ONUs per PON)
SERIAL_SHAPES = {608: (4, 8, 19), 2048: (8, 8, 32)}


class SerialRelay:
    """bench/serial_relay.py on RELAY_ADDRESS:161 in front of the agent."""

    def __init__(self, service, seed, stats):
        self.stats = stats
        if os.path.exists(stats):
            os.remove(stats)
        self.proc = start_tool(
            ["/usr/bin/python3", SERIAL_RELAY, "-listen", RELAY_ADDRESS, "-agent", ADDRESS,
             "-service", service, "-seed", str(seed), "-stats", stats],
            "the serial relay")

    def stop(self):
        """Ends the relay; returns its figures (empty if it wrote none)."""
        end_tool(self.proc)
        if not os.path.exists(self.stats):
            return {}
        with open(self.stats) as f:
            return {k: float(v) for k, v in (x.split("=", 1) for x in f.read().split())}


def serial_size(args, n):
    """args.runs captures of an OLT of n ONUs, each from scratch through a
    serial relay seeded afresh: per run, the wall time, the relay's figures,
    the agent's count of requests and the report's ONLINE total (None when
    the capture failed, with its message)."""
    workdir = tempfile.mkdtemp(prefix="oltsensor-serial-%d-" % n)
    tools = os.path.join(args.build, "bench")
    measure = os.path.join(tools, "measure")
    agent = Agent(os.path.join(tools, "olt_agent"), SERIAL_SHAPES[n], workdir)
    sensor = sensor_command(args, RELAY_ADDRESS)
    online = int(agent.info["online"])
    slots, pons, onus = SERIAL_SHAPES[n]
    print("\n== %s ONUs: %d slots x %d PONs x %d ONUs, %s ONLINE, through the serial relay "
          "(%s ms a request) ==" % (format(n, ","), slots, pons, onus, format(online, ","),
                                    args.serial_ms))
    print(row("run (seed)", "wall (s)", "service (s)", "limit (s)", "limit", "served",
              "dropped", "agent", "ONLINE", width=12))
    runs = []
    try:
        for i in range(args.runs):
            seed = args.seed + i
            relay = SerialRelay(args.serial_ms, seed, os.path.join(workdir, "relay.stats"))
            failure = None
            try:
                figures, total = latency_capture(measure, sensor, RELAY_ADDRESS, workdir)
            except SystemExit as e:
                failure, figures, total = str(e), None, None
            finally:
                stats = relay.stop()
            counts = agent.take_counts()
            service = stats.get("service_s", 0.0)
            limit = 1.5 * service + 25
            run = {"seed": seed, "wall": figures["wall_s"] if figures else None,
                   "service": service, "limit": limit, "total": total, "failure": failure,
                   "served": int(stats.get("served", 0)), "dropped": int(stats.get("dropped", 0)),
                   "unanswered": int(stats.get("unanswered", 0)),
                   "requests": sum(counts[k]["requests"] for k in KINDS)}
            run["met"] = (failure is None and run["wall"] <= limit and total == online)
            runs.append(run)
            print(row("%d (%d)" % (i + 1, seed),
                      "%.1f" % run["wall"] if run["wall"] is not None else "failed",
                      "%.1f" % service, "%.1f" % limit, "met" if run["met"] else "MISSED",
                      run["served"], run["dropped"], run["requests"],
                      "-" if total is None else ("%d" % total if total == online
                                                 else "%d (DIFFERENT)" % total),
                      width=12))
            if run["unanswered"]:
                print("      the agent left %d served requests unanswered within their service "
                      "time" % run["unanswered"])
            if failure is not None:
                print("      the capture failed: %s" % failure.strip()[-500:])
    finally:
        agent.stop()
    print("  check: ONLINE held by the agent %d" % online)
    shutil.rmtree(workdir, ignore_errors=True)
    return runs


def serial_main(args):
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("stopped by SIGTERM"))
    print("oltsensor serial-agent benchmark of %s: agent %s:161 behind a relay on %s:161 that "
          "serves one request at a time (%s ms each, drawn per request) and drops what comes "
          "meanwhile, %d runs per size, seeds from %d, %s, load average %s"
          % (args.sensor, ADDRESS, RELAY_ADDRESS, args.serial_ms, args.runs, args.seed,
             time.strftime("%Y-%m-%d %H:%M"),
             " ".join("%.1f" % x for x in os.getloadavg())))
    print("  service: the relay's total service time of the requests it served; limit: 1.5 x "
          "service + 25 s; served and dropped: requests at the relay; agent: requests the "
          "agent answered; ONLINE: in the sensor's report")
    results = {n: serial_size(args, n) for n in args.sizes}
    print("\n== goals ==")
    for n, runs in results.items():
        met = all(r["met"] for r in runs)
        worst = max((r["wall"] / r["limit"] for r in runs if r["wall"] is not None), default=0)
        print("  %s ONUs through the serial relay, in at most 1.5 x its service time + 25 s, "
              "the right ONLINE count, no failure, in every run: %s (slowest %.2f of its limit; "
              "%d dropped in all)" % (format(n, ","), "met" if met else "MISSED", worst,
                                      sum(r["dropped"] for r in runs)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--sensor", help="another oltsensor binary to measure (default: the build's)")
    parser.add_argument("--runs", type=int, help="runs per capture (5; 3 with --latency)")
    parser.add_argument("--sizes", type=int, nargs="+", choices=sorted(set(SHAPES) | {608, 2048}),
                        help="ONUs (all; 32768 with --latency; 608 and 2048, only, with --serial)")
    parser.add_argument("--cached-runs", type=int, default=1000)
    parser.add_argument("--warmup", type=int, default=50)
    parser.add_argument("--latency", action="store_true",
                        help="wall time through a delaying relay, and a lossy capture")
    parser.add_argument("--loss", type=float, default=0.05,
                        help="with --latency: fraction of datagrams lost each way (0: no lossy run)")
    parser.add_argument("--loss-size", type=int, default=1024, choices=sorted(SHAPES))
    parser.add_argument("--loss-delay", type=float, default=2.5,
                        help="with --latency: one-way delay of the lossy run, ms")
    # Seed 21 draws, at 1,024 ONUs and one request at a time, 11 losses,
    # none of them of a request already copied once.
    parser.add_argument("--seed", type=int, help="of the relay's losses (21), or with --serial "
                        "of the first run's service times (1; the next runs take the next seeds)")
    parser.add_argument("--serial", action="store_true",
                        help="wall time through a relay that serves one request at a time")
    parser.add_argument("--serial-ms", default="20-200",
                        help="with --serial: service time per request, MIN-MAX ms")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.sensor = os.path.abspath(args.sensor or os.path.join(args.build, "oltsensor"))
    if args.serial:
        if args.sizes and any(n not in SERIAL_SHAPES for n in args.sizes):
            parser.error("--serial takes --sizes among %s" % sorted(SERIAL_SHAPES))
        args.runs = args.runs or 3
        args.sizes = args.sizes or sorted(SERIAL_SHAPES)
        args.seed = 1 if args.seed is None else args.seed
        serial_main(args)
        return
    if args.sizes and any(n not in SHAPES for n in args.sizes):
        parser.error("--sizes among %s (608 and 2048 with --serial)" % sorted(SHAPES))
    args.seed = 21 if args.seed is None else args.seed
    if args.latency:
        args.runs = args.runs or 3
        args.sizes = args.sizes or [32768]
        latency_main(args)
        return
    args.runs = args.runs or 5
    args.sizes = args.sizes or sorted(SHAPES)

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
        ratio = largest["cpu_ratio_kept"]
        print("  capture CPU at 32,768 ONUs <= 0.6 of net-snmp's with its heap kept: %.2f, %s "
              "(%.3f of net-snmp's by default)"
              % (ratio, "met" if ratio <= 0.6 else "MISSED", largest["cpu_ratio"]))
        per = largest["syscalls_per_request"]
        print("  system calls at 32,768 ONUs <= 2.5 per request: %.2f, %s"
              % (per, "met" if per <= 2.5 else "MISSED"))
        count = largest["instructions"]
        print("  user-space instructions at 32,768 ONUs <= 150 M: %.0f M, %s"
              % (count / 1e6, "met" if count <= 150e6 else "MISSED"))
        per = largest["switches_per_request"]
        print("  context switches at 32,768 ONUs about one per request or fewer: %.2f, %s"
              % (per, "met" if per <= 1.25 else "MISSED"))
        ok = largest["rss"] <= 8
        print("  peak memory at 32,768 ONUs <= 8 MiB: %.1f MiB, %s"
              % (largest["rss"], "met" if ok else "MISSED"))
    most = max(r["max_sockets"] for r in results)
    print("  sockets open at once: one at every size: at most %d, %s"
          % (most, "met" if most <= 1 else "MISSED"))
    ratio = s["mean"] / c["mean"]
    print("  cached call <= 1.5 x cat: %.2f (mean), %s" % (ratio, "met" if ratio <= 1.5 else "MISSED"))
    for r in results:
        shutil.rmtree(r["workdir"], ignore_errors=True)


if __name__ == "__main__":
    main()
