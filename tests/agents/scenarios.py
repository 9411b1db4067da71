"""The named scenarios of the fault agent, for the SNMP client's tests: the
community of a request names one. A scenario is a reply function of
replies.py ("reply") and its parameters.

A name with fields in braces is a family: "late-{ms}" is late-250, late-400
and so on, each field an unsigned number that becomes the parameter of that
name.
"""

import re

from replies import ASKED, MANGLINGS

# The table the walk scenarios serve: 1.3.6.1.4.1.99999.1.<i> = INTEGER 10 i
# for i from 1 to 7, and one binding just outside its subtree.
ROOT = "1.3.6.1.4.1.99999.1"
TABLE = [["%s.%d" % (ROOT, i), "int", 10 * i] for i in range(1, 8)]
OUTSIDE = ["1.3.6.1.4.1.99999.2.0", "int", 0]

SCENARIOS = {
    # GET: one INTEGER per requested OID, its position (0, 1, ...). GETBULK:
    # the rows of the table, then one binding outside the subtree.
    "echo": {"reply": "echo", "rows": TABLE, "end": OUTSIDE},
    "silence": {"reply": "none"},
    # A reply with another request ID (value -1), then the right one (value 1).
    "wrong-id": {"reply": "wrong_id"},
    # Non-SNMP bytes, a cut reply, a reply with a length past its end and an
    # SNMPv1 trap, then the right reply.
    "garbage": {"reply": "garbage"},
    "id-zero": {"reply": "fixed", "bindings": [[ASKED, "int", 7]], "request_id": 0},
    "no-bindings": {"reply": "fixed", "bindings": []},
    # Error-status S, error-index I and no bindings (the form RFC 3416 gives
    # tooBig), to any request.
    "bare-{status}-{index}": {"reply": "fixed", "bindings": []},
    # The request's NULLs echoed back with error-status S and error-index I.
    "error-{status}-{index}": {"reply": "each", "value": ["null", None]},
    # Never answers; the first request starts a flood of replies with another
    # request ID to its sender, back to back, each of about 60,000 bytes,
    # for 4.5 s. Requests that arrive meanwhile are still served.
    "flood": {"reply": "flood", "bindings": 2500, "seconds": 4.5, "datagrams": 300000},
    # A reply of nearly 65535 bytes: 65000 bytes 'z' per requested OID (ask
    # for one).
    "big": {"reply": "each", "value": ["hex", "7a" * 65000]},
    # GET: datagrams with the request's ID that are not Response PDUs
    # (INTEGER -1), then the right answer (INTEGER 1).
    "not-response": {"reply": "not_response"},
    # GET: the answer to the request before, re-sent with ID 0, then the right
    # answer (INTEGER 100 n + position for the n-th request, from 0).
    "earlier-id-zero": {"reply": "earlier_id_zero"},
    # GETBULK pages of the table, endOfMibView after the last row.
    "walk-eom": {"reply": "table_walk", "rows": TABLE, "end": "endOfMibView"},
    # First page: three rows; then error-status noSuchName.
    "walk-nosuchname": {"reply": "pages", "root": ROOT, "first": TABLE[:3],
                        "then": [[ASKED, "null", None]], "status": 2, "index": 1},
    # First page: three rows; then error-status S (index 1).
    "walk-error-{status}": {"reply": "pages", "root": ROOT, "first": TABLE[:3],
                            "then": [[ASKED, "null", None]], "index": 1},
    # First page: three rows; then error-status S (index 0) and no bindings.
    "walk-bare-{status}": {"reply": "pages", "root": ROOT, "first": TABLE[:3], "then": [],
                           "index": 0},
    # The second page: a row, a row answered noSuchInstance (or noSuchObject),
    # which a GETBULK answer never carries (RFC 3416), and a row.
    "walk-nosuchinstance": {"reply": "pages", "root": ROOT, "first": TABLE[:3],
                            "then": [TABLE[3], [TABLE[4][0], "noSuchInstance", None], TABLE[5]]},
    "walk-nosuchobject": {"reply": "pages", "root": ROOT, "first": TABLE[:3],
                          "then": [TABLE[3], [TABLE[4][0], "noSuchObject", None], TABLE[5]]},
    # The second page starts with the OID just requested.
    "walk-stuck": {"reply": "pages", "root": ROOT, "first": TABLE[:2],
                   "then": [[ASKED, "int", 99], TABLE[2]]},
    # A page that repeats a row: within the first page, within the second.
    "walk-repeat-first": {"reply": "pages", "root": ROOT, "first": [TABLE[0], TABLE[1], TABLE[1]],
                          "then": [TABLE[2]]},
    "walk-repeat-second": {"reply": "pages", "root": ROOT, "first": TABLE[:2],
                           "then": [TABLE[2], TABLE[3], TABLE[3], TABLE[4]]},
    # The second page goes back to the first row.
    "walk-backwards": {"reply": "pages", "root": ROOT, "first": TABLE[:2],
                       "then": [TABLE[0], TABLE[2]]},
    # GETBULK: the first binding lies outside the subtree; GET of the root:
    # the root itself with INTEGER 42 (walk-outside) or noSuchObject.
    "walk-outside": {"reply": "fixed", "GetBulkRequest": [OUTSIDE, OUTSIDE],
                     "bindings": [[ASKED, "int", 42]]},
    "walk-outside-empty": {"reply": "fixed", "GetBulkRequest": [OUTSIDE, OUTSIDE],
                           "bindings": [[ASKED, "noSuchObject", None]]},
    # GETBULK: as many names as asked for, each one arc past the last, for ever.
    "walk-endless": {"reply": "endless", "root": ROOT, "values": "count"},
    # Ignores the first N copies of each request ID and answers the next one.
    "deaf-{copies}": {"reply": "deaf"},
    # Answers a GET, then 40 stray replies of 60,000 bytes and, unasked, the
    # answer to the next request ID.
    "burst": {"reply": "burst", "strays": 40, "size": 60000},
    # Answers each request ID once, M milliseconds after its first copy.
    "late-{ms}": {"reply": "late"},
    # GET of three OIDs: an unsigned INTEGER of 2^32 - 7 (five bytes), a value
    # of application tag 7 (UInteger32) and INTEGER 1.
    "odd-values": {"reply": "odd_values"},
    # Table cells for a window of GETs in flight (replies.window_cells: each
    # INTEGER made from its name). R is any number: a community of its own
    # for each run, whose memory no earlier run filled. Answers held back
    # 480, 330, 180 and 30 ms in turn, so a request is often answered before
    # the ones sent just before it (gaps of 150 ms: wide enough for a busy
    # machine to keep the order):
    "window-order-{run}": {"reply": "window_cells", "delays_ms": [480, 330, 180, 30]},
    # The same, with request E (from 0) answered genErr at index 1:
    "window-error-{error_at}-{run}": {"reply": "window_cells", "delays_ms": [480, 330, 180, 30],
                                      "status": 5, "index": 1},
    # Every answer 90 ms after its request; the first copy of request L
    # (from 0) gets no answer, its second copy does:
    "window-lost-{lose}-{run}": {"reply": "window_cells", "delays_ms": [90]},
    # Every answer 90 ms after its request, each followed by earlier answers
    # sent again with their IDs and other values:
    "window-stale-{run}": {"reply": "window_cells", "delays_ms": [90], "stale": True},
    # Every answer at once:
    "window-plain-{run}": {"reply": "window_cells", "delays_ms": [0]},
}

# GET: the answer of echo changed as <how> says (replies.MANGLINGS: short,
# twice, other-prefix, cut, extra-arc, swapped, reversed), with the request's
# ID ("mangled-<how>"); the same with ID 0 and never the right answer
# ("id-zero-mangled-<how>"); with ID 0 and the right answer after it
# ("then-right-mangled-<how>").
for _how in MANGLINGS:
    SCENARIOS["mangled-" + _how] = {"reply": "mangled", "how": _how}
    SCENARIOS["id-zero-mangled-" + _how] = {"reply": "mangled", "how": _how, "request_id": 0}
    SCENARIOS["then-right-mangled-" + _how] = {"reply": "mangled", "how": _how, "request_id": 0,
                                               "then_right": True}


def _pattern(family):
    """The name of a family as a regular expression, each field a group of
    digits."""
    parts = re.split(r"\{(\w+)\}", family)  # text, field, text, field, ..., text
    return re.compile("".join(r"(?P<%s>[0-9]+)" % part if i % 2 else re.escape(part)
                              for i, part in enumerate(parts)))


_FAMILIES = [(_pattern(name), scenario) for name, scenario in SCENARIOS.items() if "{" in name]


def named(name):
    """The scenario called `name`, its fields filled in; None if there is none."""
    if "{" not in name and name in SCENARIOS:
        return SCENARIOS[name]
    for pattern, scenario in _FAMILIES:
        m = pattern.fullmatch(name)
        if m:
            return dict(scenario, **{field: int(v) for field, v in m.groupdict().items()})
    return None
