#!/bin/sh
# Runs an end-to-end suite without root: as an ordinary user (root drops to
# nobody first) inside a private user and network namespace, where the
# loopback interface and port 161 belong to the suite alone.
#   unprivileged.sh SUITE.py OLTSENSOR REPO
set -eu
if [ "$(id -u)" = 0 ] && grep -qE '^ *0 +0 +4294967295$' /proc/self/uid_map; then
  exec setpriv --reuid=65534 --regid=65534 --clear-groups "$0" "$@"
fi
exec unshare -rn /bin/sh -c 'ip link set lo up && exec /usr/bin/python3 "$@"' sh "$@"
