"""A UDP relay that makes the benchmark's simulated OLT serve one request at
a time, as a management CPU with no queue (or a policer in front of it)
does: a request that arrives while the agent serves another is dropped.

    /usr/bin/python3 bench/serial_relay.py -listen 127.0.30.2 -agent 127.0.30.1
        [-port 161] [-service MIN-MAX] [-seed N] [-stats FILE]

Listens on LISTEN:PORT. While idle, a client's datagram goes on to
AGENT:PORT at once (from a socket of the relay's own for that client) and
the relay is busy for a service time drawn per request, uniformly in
MIN-MAX ms (20-200 by default; MIN = MAX for a fixed time) from a random
sequence seeded by N. The agent's answer reaches the client when that time
is over, and the relay is idle again. Every datagram that arrives while it
is busy is dropped, from any client. The same datagrams in the same order
draw the same service times.

Once it listens it prints one line on standard output:
    ready address=<listen>:<port> agent=<agent>:<port>
With -stats, it writes at SIGTERM or SIGINT (then ends) one line:
    served=<n> service_s=<total> dropped=<n> unanswered=<n>
served: the requests passed to the agent; service_s: the sum of their
service times, in seconds; dropped: the requests that came while busy;
unanswered: served requests whose answer the agent did not send in time.
"""
import argparse
import os
import random
import select
import signal
import socket
import sys
import time

BUFFER = 4 << 20


class Stop(Exception):
    pass


def on_signal(number, frame):
    raise Stop()


def service_range(text):
    low, _, high = text.partition("-")
    low, high = float(low), float(high or low)
    if not 0 <= low <= high:
        raise argparse.ArgumentTypeError("MIN-MAX with 0 <= MIN <= MAX: %r" % text)
    return low / 1000.0, high / 1000.0


def main():
    parser = argparse.ArgumentParser(description="A relay that serves one request at a time.")
    parser.add_argument("-listen", required=True)
    parser.add_argument("-agent", required=True)
    parser.add_argument("-port", type=int, default=161)
    parser.add_argument("-service", type=service_range, default=(0.020, 0.200),
                        help="service time per request, MIN-MAX ms")
    parser.add_argument("-seed", type=int, default=1)
    parser.add_argument("-stats")
    args = parser.parse_args()
    agent = (args.agent, args.port)
    draw = random.Random(args.seed)
    low, high = args.service

    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
    listener.bind((args.listen, args.port))
    listener.setblocking(False)
    upstream = {}   # client address -> socket towards the agent
    client_of = {}  # that socket -> client address
    busy_until = None  # monotonic time the request being served is done
    serving = None     # the socket towards the agent of that request
    answer = None      # the agent's answer to it, held until busy_until
    served = dropped = unanswered = 0
    service = 0.0

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    print("ready address=%s:%d agent=%s:%d" % (args.listen, args.port, args.agent, args.port),
          flush=True)

    try:
        while True:
            now = time.monotonic()
            if busy_until is not None and now >= busy_until:
                if answer is None:
                    unanswered += 1
                else:
                    try:
                        listener.sendto(answer, client_of[serving])
                    except OSError:
                        pass  # the client's port is gone: lost, as on a network
                busy_until, serving, answer = None, None, None
            wait = max(0.0, busy_until - time.monotonic()) if busy_until is not None else None
            readable, _, _ = select.select([listener] + list(client_of), [], [], wait)
            for sock in readable:
                while True:
                    try:
                        data, sender = sock.recvfrom(65536)
                    except (BlockingIOError, InterruptedError):
                        break
                    except OSError:
                        break  # e.g. a port refusal reported on the upstream socket
                    if sock is not listener:
                        # Only the answer to the request being served counts;
                        # a late one after its time is over is lost.
                        if sock is serving and answer is None:
                            answer = data
                        continue
                    if busy_until is not None:
                        dropped += 1
                        continue
                    out = upstream.get(sender)
                    if out is None:
                        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                        out.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
                        out.bind((args.listen, 0))
                        out.connect(agent)
                        out.setblocking(False)
                        upstream[sender] = out
                        client_of[out] = sender
                    took = draw.uniform(low, high)
                    busy_until = time.monotonic() + took
                    serving, answer = out, None
                    served += 1
                    service += took
                    try:
                        out.send(data)
                    except OSError:
                        pass  # the agent is not there: the request goes unanswered
    except Stop:
        pass
    if args.stats:
        with open(args.stats + ".tmp", "w") as f:
            f.write("served=%d service_s=%.6f dropped=%d unanswered=%d\n"
                    % (served, service, dropped, unanswered))
        # Renamed once whole, so a reader never sees half a line.
        os.replace(args.stats + ".tmp", args.stats)
    return 0


if __name__ == "__main__":
    sys.exit(main())
