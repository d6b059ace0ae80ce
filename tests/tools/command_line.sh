#!/bin/sh
# Checks a program's command line as a user meets it: --help and --version answer on
# standard output and exit 0 without starting anything (no display, no session bus is
# there to start on), and an unknown option is an error on standard error, status 2.
#
#   tests/tools/command_line.sh PROGRAM NAME VERSION
set -u
program=$1 name=$2 version=$3
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb # would fail at once, were a window ever made
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
fail() { echo "$name: $*" >&2; cat "$out" "$err" >&2; exit 1; }

for help in --help -h; do
    "$program" "$help" >"$out" 2>"$err" || fail "$help exited with $?"
    grep -qi "usage: $name" "$out" || fail "$help shows no usage"
    [ ! -s "$err" ] || fail "$help wrote to standard error"
done
"$program" --version >"$out" 2>"$err" || fail "--version exited with $?"
[ "$(head -n 1 "$out")" = "$name $version" ] || fail "--version said $(cat "$out")"
if [ "$name" = morrowlamp-inspect ]; then
    # It names the snapshot decoder it runs, and a kernel forced for tests.
    grep -Eqx 'snapshot decoder: (icelake|haswell|westmere|fallback|tree .*)' "$out" ||
        fail "--version named no decoder"
    for kernel in fallback tree; do
        MORROWLAMP_DECODER_KERNEL=$kernel "$program" --version >"$out" 2>"$err"
        if [ "$(uname -m)" = x86_64 ] || [ "$kernel" = tree ]; then
            grep -qx "snapshot decoder: $kernel (forced by MORROWLAMP_DECODER_KERNEL)" "$out" ||
                fail "MORROWLAMP_DECODER_KERNEL=$kernel was not followed"
        fi
    done
    MORROWLAMP_DECODER_KERNEL=z80 "$program" --version >"$out" 2>"$err"
    grep -q "MORROWLAMP_DECODER_KERNEL=z80 ignored" "$out" || fail "an unknown kernel was not named"
fi
"$program" --no-such-option >"$out" 2>"$err"
status=$?
[ "$status" -eq 2 ] || fail "an unknown option exited with $status, not 2"
[ ! -s "$out" ] || fail "an unknown option wrote to standard output"
grep -q "$name" "$err" || fail "an unknown option said nothing on standard error"
if [ "$name" = morrowlamp ]; then
    # An update site that is not a bare host and port is refused before anything starts.
    MORROWLAMP_UPDATE_SITE='localhost/evil?x' "$program" >"$out" 2>"$err"
    status=$?
    [ "$status" -eq 2 ] || fail "a malformed MORROWLAMP_UPDATE_SITE exited with $status, not 2"
    grep -q MORROWLAMP_UPDATE_SITE "$err" || fail "a malformed MORROWLAMP_UPDATE_SITE was not named"
    # No display at all: the program says so in its own words, in the user's language,
    # and exits 1, rather than Qt aborting.
    for case in "C:neither DISPLAY nor WAYLAND_DISPLAY" "pl_PL.UTF-8:ani DISPLAY, ani WAYLAND_DISPLAY"; do
        env -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE LANGUAGE= LC_ALL= LANG="${case%%:*}" \
            "$program" >"$out" 2>"$err"
        status=$?
        [ "$status" -eq 1 ] || fail "without a display it exited with $status, not 1"
        grep -q "morrowlamp: .*${case#*:}" "$err" || fail "without a display it did not say why (${case%%:*})"
    done
fi
exit 0
