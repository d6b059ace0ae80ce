#!/bin/bash
# Run inside tests/run-in-session: the session's network is loopback alone, so that
# nothing a test starts can reach past this machine. Exits 77 (skipped) where no
# network namespace could be made.
set -u
fail() { echo "session network: $*" >&2; exit 1; }

if [ "${MORROWLAMP_SESSION_NET:-}" != private ]; then
    echo "session network: no namespace of its own here (${MORROWLAMP_SESSION_NET:-unset})" >&2
    exit 77
fi
links=$(ip -o link show | awk -F': ' '{print $2}')
[ "$links" = lo ] || fail "links other than loopback: $links"
ip -o link show lo | grep -q '[<,]UP[,>]' || fail "loopback is down"
# No route leads away: the kernel refuses before a packet could be sent.
ip route get 192.0.2.1 >/dev/null 2>&1 && fail "a route leads to 192.0.2.1"
start=$(date +%s%N)
if timeout 5 bash -c 'exec 3<>/dev/tcp/192.0.2.1/443' 2>/dev/null; then
    fail "a connection to 192.0.2.1 went through"
fi
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 1000 ] || fail "a connection outside loopback took ${elapsed} ms to fail, not at once"
[ "${MORROWLAMP_UPDATE_SITE:-}" != "" ] || fail "no update site is set for programs"
case $MORROWLAMP_UPDATE_SITE in
localhost:* | 127.*) ;;
*) fail "programs ask for updates at $MORROWLAMP_UPDATE_SITE, not on loopback" ;;
esac
echo "session network: loopback only; a connection outside failed in ${elapsed} ms"
