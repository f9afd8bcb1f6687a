#!/usr/bin/env bash
# The key's command-line options on the real program, beside a private Secret Service
# (scripts/with-keyring.sh): the key ends up in the keyring, as libsecret's own secret-tool
# finds it, and nowhere else: not in the settings folder, not readable in the keyring's file
# on disk, not in anything the program prints. Exit 77: skipped.
set -uo pipefail
quendle=$(realpath "$1")
if [ -z "${QUENDLE_KEYRING_HOME:-}" ]; then
  echo "needs scripts/with-keyring.sh: skipped"
  exit 77
fi

key="sk-cli-test-$RANDOM$RANDOM-secret"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $1"
  echo "stdout:"; cat "$work/out"; echo "stderr:"; cat "$work/err"
  exit 1
}
lookup() { secret-tool lookup server app.quendle.desktop user TranscriptionAPIKey 2>/dev/null; }
run() {  # run STDIN ARGS...: the program with STDIN as its input; sets rc
  local input=$1
  shift
  printf '%s' "$input" | "$quendle" "$@" >"$work/out" 2>"$work/err"
  rc=$?
}
key_on_disk_or_output() { grep -rlF -- "$key" "$QUENDLE_KEYRING_HOME" "$work"; }

run "$key"$'\n' --set-api-key
[ "$rc" -eq 0 ] || fail "--set-api-key exited with $rc"
[ "$(cat "$work/out")" = "The API key is stored in the system's credential store." ] ||
  fail "unexpected output of --set-api-key"
[ -s "$work/err" ] && fail "--set-api-key logged something"
[ "$(lookup)" = "$key" ] || fail "the keyring does not hold the key"
found=$(key_on_disk_or_output) && fail "the key is readable in: $found"

# Nothing on standard input: refused, and the stored key stays.
run "" --set-api-key
[ "$rc" -eq 1 ] || fail "an empty input exited with $rc"
grep -qE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} failed to store the API key: standard input held no key$' \
  "$work/err" || fail "no log line for an empty input"
[ "$(lookup)" = "$key" ] || fail "an empty input changed the stored key"

# No Secret Service reachable: a log line that names the failure, never the key.
printf '%s\n' "$key-2" | DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus \
  "$quendle" --set-api-key >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 1 ] || fail "without a Secret Service --set-api-key exited with $rc"
grep -q 'failed to write TranscriptionAPIKey to the credential store: ' "$work/err" ||
  fail "no log line without a Secret Service"
grep -qF -- "$key" "$work/err" "$work/out" && fail "the key is in the output"
found=$(grep -rlF -- "$key-2" "$QUENDLE_KEYRING_HOME" "$work") && fail "the key is readable in: $found"

run "" --clear-api-key
[ "$rc" -eq 0 ] || fail "--clear-api-key exited with $rc"
[ "$(cat "$work/out")" = "The API key is removed from the system's credential store." ] ||
  fail "unexpected output of --clear-api-key"
[ -z "$(lookup)" ] || fail "the key is still in the keyring"
run "" --clear-api-key
[ "$rc" -eq 0 ] || fail "clearing a missing key exited with $rc"
echo "api key command test: passed"
