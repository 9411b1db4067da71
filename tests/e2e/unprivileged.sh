#!/bin/sh
# Runs an end-to-end suite without root: as an ordinary user (root drops to
# nobody first) inside a private user and network namespace, where the
# loopback interface and port 161 belong to the suite alone.
#   unprivileged.sh SUITE.py OLTSENSOR REPO
set -eu
suite=$1 sensor=$2 repo=$3
if [ "$(id -u)" = 0 ] && grep -qE '^ *0 +0 +4294967295$' /proc/self/uid_map; then
  # nobody may not reach the checkout: give it a copy of what the suite uses.
  copy=$(mktemp -d /tmp/oltsensor-unprivileged.XXXXXX)
  trap 'rm -rf "$copy"' EXIT
  mkdir -p "$copy/repo/tests"
  cp -r "$repo/tools" "$copy/repo/tools"
  cp -r "$repo/tests/e2e" "$copy/repo/tests/e2e"
  cp "$repo/tests/sensor_calls.py" "$copy/repo/tests/"
  cp "$sensor" "$copy/oltsensor"
  chmod -R a+rX "$copy"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$copy/repo/tests/e2e/unprivileged.sh" "$copy/repo/tests/e2e/$(basename "$suite")" \
    "$copy/oltsensor" "$copy/repo"
  exit $?
fi
exec unshare -rn /bin/sh -c 'ip link set lo up && exec /usr/bin/python3 "$@"' sh "$suite" "$sensor" "$repo"
