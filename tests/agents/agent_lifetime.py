"""Process helpers shared by the fault agent and the recording proxy: an agent
ends with the test process that started it, and binds a free port of the
range it was given."""
import ctypes
import os
import signal
import sys


def die_with_parent(parent):
    """Ends this process as soon as the test process `parent` ends, however
    it ends (a fatal exit of the code under test skips the test's clean-up)."""
    try:
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass  # the loop's check of the parent still applies
    if os.getppid() != parent:
        sys.exit(0)


def bind_in_range(sock, ports, address="127.0.0.1"):
    """Binds `sock` to the first free port of "LOW-HIGH" (or of the one port
    "PORT"; "0" is any free port) on `address`; returns the port bound."""
    low, _, high = ports.partition("-")
    low = int(low)
    high = int(high) if high else low
    for port in range(low, high + 1):
        try:
            sock.bind((address, port))
            return sock.getsockname()[1]
        except OSError:
            continue
    raise SystemExit("no free UDP port in %s" % ports)
