"""A UDP relay that puts a fixed delay, and optionally random losses, between
the sensor and the benchmark's simulated OLT, in user space (no netem).

    /usr/bin/python3 bench/relay.py -listen 127.0.30.2 -agent 127.0.30.1
        [-port 161] [-delay MS] [-loss FRACTION] [-seed N] [-log FILE]

Listens on LISTEN:PORT. Each datagram from a client goes to AGENT:PORT, from
a socket of the relay's own for that client, and each datagram the agent
sends back on that socket goes to the client; both after DELAY ms (one way,
so the round trip gains twice that), in the order they came. FRACTION of
the datagrams of each direction are dropped, drawn from a random sequence
per direction seeded by N: the same datagrams in the same order lose the
same ones.

The due times wait in a heap and one loop sleeps in select() until the next
one or the next datagram, so a datagram leaves within about a millisecond of
its due time however many are waiting.

Once it listens it prints one line on standard output:
    ready address=<listen>:<port> agent=<agent>:<port>
With -log, it writes at SIGTERM or SIGINT (then ends) one line per datagram:
    <direction> <received> <forwarded> <request-id>
direction "up" from client to agent, "down" back; the times in seconds on
the relay's monotonic clock; forwarded "-" when dropped, "?" when still
waiting at the end; request-id the
SNMP PDU's request ID, "-" when the datagram is not a readable SNMP message.
"""
import argparse
import heapq
import os
import random
import select
import signal
import socket
import sys
import time

BUFFER = 4 << 20


def ber_item(data, at):
    """(tag, start of contents, end of contents) of the BER item at `at`;
    raises IndexError or ValueError when it does not fit in `data`."""
    tag = data[at]
    length = data[at + 1]
    at += 2
    if length & 0x80:
        size = length & 0x7F
        if size == 0 or size > 4:
            raise ValueError("length form")
        length = int.from_bytes(data[at:at + size], "big")
        at += size
    if at + length > len(data):
        raise ValueError("past the end")
    return tag, at, at + length


def request_id(data):
    """The request ID of an SNMP v1/v2c message, or None: the message is a
    SEQUENCE of version, community and a PDU whose first item is the ID."""
    try:
        tag, at, end = ber_item(data, 0)
        if tag != 0x30:
            return None
        for expected in (0x02, 0x04):  # version, community
            tag, _, at = ber_item(data, at)
            if tag != expected:
                return None
        tag, at, _ = ber_item(data, at)
        if tag & 0xE0 != 0xA0:  # a context-specific constructed PDU
            return None
        tag, start, stop = ber_item(data, at)
        if tag != 0x02 or not 0 < stop - start <= 5:
            return None
        return int.from_bytes(data[start:stop], "big", signed=True)
    except (IndexError, ValueError):
        return None


class Stop(Exception):
    pass


def on_signal(number, frame):
    raise Stop()


def main():
    parser = argparse.ArgumentParser(description="A delaying, lossy UDP relay.")
    parser.add_argument("-listen", required=True)
    parser.add_argument("-agent", required=True)
    parser.add_argument("-port", type=int, default=161)
    parser.add_argument("-delay", type=float, default=0.0, help="one-way delay, ms")
    parser.add_argument("-loss", type=float, default=0.0, help="fraction dropped each way")
    parser.add_argument("-seed", type=int, default=1)
    parser.add_argument("-log")
    args = parser.parse_args()
    delay = args.delay / 1000.0
    agent = (args.agent, args.port)
    drop = {"up": random.Random(args.seed).random, "down": random.Random(args.seed + 1).random}

    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, BUFFER)
    listener.bind((args.listen, args.port))
    listener.setblocking(False)
    upstream = {}   # client address -> socket towards the agent
    client_of = {}  # that socket -> client address
    due = []        # (time, sequence, socket, datagram, destination, log entry)
    sequence = 0
    log = []

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    print("ready address=%s:%d agent=%s:%d" % (args.listen, args.port, args.agent, args.port),
          flush=True)

    def take(direction, data, out, destination, now):
        nonlocal sequence
        entry = [direction, now, None, request_id(data)] if args.log else None
        if entry is not None:
            log.append(entry)
        if args.loss and drop[direction]() < args.loss:
            if entry is not None:
                entry[2] = "-"
            return
        sequence += 1
        heapq.heappush(due, (now + delay, sequence, out, data, destination, entry))

    try:
        while True:
            now = time.monotonic()
            while due and due[0][0] <= now:
                _, _, out, data, destination, entry = heapq.heappop(due)
                try:
                    if destination is None:
                        out.send(data)
                    else:
                        out.sendto(data, destination)
                except OSError:
                    pass  # a refused or full port: the datagram is lost, as on a network
                if entry is not None:
                    entry[2] = time.monotonic()
            wait = max(0.0, due[0][0] - time.monotonic()) if due else None
            readable, _, _ = select.select([listener] + list(client_of), [], [], wait)
            now = time.monotonic()
            for sock in readable:
                while True:
                    try:
                        data, sender = sock.recvfrom(65536)
                    except (BlockingIOError, InterruptedError):
                        break
                    except OSError:
                        break  # e.g. a port refusal reported on the upstream socket
                    if sock is listener:
                        out = upstream.get(sender)
                        if out is None:
                            out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                            out.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BUFFER)
                            out.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, BUFFER)
                            out.bind((args.listen, 0))
                            out.connect(agent)
                            out.setblocking(False)
                            upstream[sender] = out
                            client_of[out] = sender
                        take("up", data, out, None, now)
                    else:
                        take("down", data, listener, client_of[sock], now)
    except Stop:
        pass
    if args.log:
        with open(args.log + ".tmp", "w") as f:
            for direction, received, forwarded, rid in log:
                if forwarded is None:
                    forwarded = "?"
                elif forwarded != "-":
                    forwarded = "%.6f" % forwarded
                f.write("%s %.6f %s %s\n" % (direction, received, forwarded,
                                             "-" if rid is None else rid))
        # Renamed once whole, so a reader never sees half a log.
        os.replace(args.log + ".tmp", args.log)
    return 0


if __name__ == "__main__":
    sys.exit(main())
