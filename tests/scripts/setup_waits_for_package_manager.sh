#!/usr/bin/env bash
# scripts/setup.sh against fake dpkg-query, apt-get, sudo and sleep: it waits while another
# package operation holds a lock, gives up after its limit, and stops at once on any other
# apt-get failure. The real package system is never touched and no real time passes.
set -euo pipefail

setup=$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

mkdir "$dir/bin"
cat > "$dir/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo "dpkg-query: no packages found matching ${*: -1}" >&2
exit 1
FAKE
cat > "$dir/bin/sudo" <<'FAKE'
#!/usr/bin/env bash
exec "$@"
FAKE
cat > "$dir/bin/sleep" <<'FAKE'
#!/usr/bin/env bash
echo "$1" >> "${0%/*}/../slept"
FAKE
# Each call records its arguments and does what the matching line of ./plan says; the last
# line of the plan repeats.
cat > "$dir/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
d=${0%/*}/..
printf '%s\n' "$*" >> "$d/calls"
mapfile -t calls < "$d/calls"
mapfile -t plan < "$d/plan"
step=${plan[${#calls[@]} - 1]:-${plan[-1]}}
case $step in
    ok) echo "Reading package lists..." ;;
    lists-lock)
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100 ;;
    frontend-lock)
        for _ in 1 2 3; do
            echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)..."
        done
        echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
        exit 100 ;;
    not-found)
        echo "E: Unable to locate package libmysofa-dev" >&2
        exit 100 ;;
    not-root)
        echo "E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)" >&2
        echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), are you root?" >&2
        exit 100 ;;
esac
FAKE
chmod +x "$dir/bin"/*

fail() { echo "FAIL: $*"; echo "--- setup output:"; cat "$dir/out"; exit 1; }

# run_setup <plan steps...>: runs setup.sh with no stdin; its exit status is left in $status.
run_setup() {
    rm -rf "$dir/calls" "$dir/slept" "$dir/tmp"
    mkdir "$dir/tmp"
    printf '%s\n' "$@" > "$dir/plan"
    status=0
    PATH="$dir/bin:$PATH" TMPDIR="$dir/tmp" bash "$setup" < /dev/null > "$dir/out" 2>&1 || status=$?
    touch "$dir/calls" "$dir/slept"
    [ -z "$(ls -A "$dir/tmp")" ] || fail "setup left files in TMPDIR: $(ls -A "$dir/tmp")"
}
count() { grep -cF -- "$1" "$2" || true; }
waiting_line="setup: waiting for another package operation to finish"

# Locks held for a while by another process: the update waits out the lists lock, the install
# the dpkg frontend lock, and both then go through.
run_setup lists-lock lists-lock ok frontend-lock ok
[ "$status" -eq 0 ] || fail "exit $status after the locks were released"
[ "$(count "$waiting_line" "$dir/out")" -eq 1 ] || fail "the waiting line is not printed exactly once"
[ "$(count "Waiting for cache lock" "$dir/out")" -eq 1 ] || fail "apt-get's repeated waiting line is not shown once"
[ "$(sed -n '1,3p' "$dir/calls" | grep -c ' update -q$')" -eq 3 ] || fail "calls 1-3 are not the update: $(cat "$dir/calls")"
[ "$(sed -n '4,5p' "$dir/calls" | grep -c ' install -y -q --no-install-recommends .*libmysofa-dev')" -eq 2 ] ||
    fail "calls 4-5 are not the install: $(cat "$dir/calls")"
[ "$(wc -l < "$dir/calls")" -eq 5 ] || fail "apt-get ran $(wc -l < "$dir/calls") times, not 5"
[ "$(grep -c '^-o DPkg::Lock::Timeout=[1-9][0-9]* ' "$dir/calls")" -eq 5 ] ||
    fail "apt-get is not asked to wait for the dpkg lock: $(cat "$dir/calls")"
[ "$(wc -l < "$dir/slept")" -eq 3 ] || fail "slept $(wc -l < "$dir/slept") times between 5 runs, not 3"

# Failures that are not a lock held by another process stop the script at once, with apt-get's
# own message and a non-zero exit.
for plan in "ok not-found" "not-root"; do
    read -ra steps <<< "$plan"
    run_setup "${steps[@]}"
    [ "$status" -ne 0 ] || fail "[$plan] exit 0 after apt-get failed"
    message=$([ "${steps[-1]}" = not-found ] && echo "E: Unable to locate package libmysofa-dev" ||
        echo "are you root?")
    grep -qF -- "$message" "$dir/out" || fail "[$plan] apt-get's message is not shown"
    [ "$(wc -l < "$dir/calls")" -eq "${#steps[@]}" ] || fail "[$plan] apt-get was run again: $(cat "$dir/calls")"
    [ ! -s "$dir/slept" ] || fail "[$plan] slept after a failure that is not a lock"
    ! grep -qF "$waiting_line" "$dir/out" || fail "[$plan] claims to wait"
done

# A lock that is never released: it waits some minutes, then gives up with a clear message and
# never gets to the install.
run_setup lists-lock
[ "$status" -ne 0 ] || fail "exit 0 although the lock was never released"
grep -q "setup: gave up after .* minutes" "$dir/out" || fail "no message on giving up"
[ "$(count "$waiting_line" "$dir/out")" -eq 1 ] || fail "the waiting line is not printed exactly once"
! grep -q ' install ' "$dir/calls" || fail "installed although the update never ran"
slept=$(($(paste -sd+ "$dir/slept")))
((slept >= 300 && slept <= 900)) || fail "waited $slept s in all, not some minutes"

echo "setup waits for other package operations: ok"
