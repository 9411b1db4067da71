#!/usr/bin/python3
"""Writes DIR/interop.snmprec, the data that snmpsimd serves to the
interoperability tests (community "interop"). Rows are sorted by OID, as
snmpsim needs for GETBULK. The tests run it into their scratch folder:

  make_snmpsim_data.py DIR

  1.3.6.1.2.1.1.*                     a few system objects
  1.3.6.1.4.1.5875.800.3.1.4.1.1.<r>  300 INTEGER rows (some negative), a
                                      walk of many GETBULK pages
  1.3.6.1.4.1.5875.800.3.1.4.1.6.<r>  300 OCTET STRING rows with NUL and
                                      high bytes
  1.3.6.1.4.1.5875.800.3.10.1.1.11.<i> 120 INTEGER status codes by ONU
                                      position index
  1.3.6.1.4.1.99999.2.<n>             one row of every value kind
  1.3.6.1.4.1.99999.9.<n>             the last rows: a walk there ends in
                                      endOfMibView
"""

import os
import sys


def position(slot, pon, onu):
    return (slot << 25) + (pon << 19) + (onu << 8)


def key(row):
    return tuple(int(x) for x in row[0].split("."))


rows = [
    ("1.3.6.1.2.1.1.1.0", "4", "interop test agent"),
    ("1.3.6.1.2.1.1.3.0", "67", "12345"),
    ("1.3.6.1.2.1.1.5.0", "4", "interop"),
]
for r in range(1, 301):
    # Index values as an OLT sends them: positions with the top bit set
    # arrive as negative INTEGERs.
    value = position(64 + r % 64, r % 16, r) - (1 << 32) if r % 3 == 0 else position(r % 16 + 1, r % 8, r)
    rows.append(("1.3.6.1.4.1.5875.800.3.1.4.1.1.%d" % r, "2", str(value)))
    mac = bytes([0x00, r % 256, 0xFF, 0x80, 0x00, 0x7F])
    rows.append(("1.3.6.1.4.1.5875.800.3.1.4.1.6.%d" % r, "4x", mac.hex()))
for slot in (1, 2):
    for pon in range(1, 5):
        for onu in range(1, 16):
            rows.append(("1.3.6.1.4.1.5875.800.3.10.1.1.11.%d" % position(slot, pon, onu), "2",
                         str((slot + pon + onu) % 5)))
kinds = [
    ("2", "-2147483648"),          # INTEGER
    ("2", "-1"),
    ("4x", "00616200ff80"),       # OCTET STRING with NUL and high bytes
    ("4", ""),                    # empty OCTET STRING
    ("5", ""),                    # NULL
    ("6", "1.3.6.1.4.1.5875"),    # OBJECT IDENTIFIER
    ("64", "192.0.2.7"),          # IpAddress
    ("65", "4294967295"),         # Counter32
    ("66", "42"),                 # Gauge32
    ("67", "100"),                # TimeTicks
    ("68x", "00ff"),              # Opaque
    ("70", "18446744073709551615"),  # Counter64
]
for n, (tag, value) in enumerate(kinds, start=1):
    rows.append(("1.3.6.1.4.1.99999.2.%d" % n, tag, value))
for n in range(1, 4):
    rows.append(("1.3.6.1.4.1.99999.9.%d" % n, "2", str(n)))

rows.sort(key=key)
with open(os.path.join(sys.argv[1], "interop.snmprec"), "w") as f:
    for row in rows:
        f.write("|".join(row) + "\n")
