# Run by scripts/package-check.sh as root inside the Debian 12 root (an overlay, in its own PID
# namespace: whatever is still running when this ends is ended with it). $1: the package.
set -euo pipefail
deb=$1
export DEBIAN_FRONTEND=noninteractive
say() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }
# Polls until "$@" succeeds, for at most $wait seconds (the peers take a moment to come up).
wait=30
until_ok() {
  local end=$((SECONDS + wait))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}
# Every file outside the volatile places, for the before/after comparison.
snapshot() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run -o -path /src \
    -o -path /pkg -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \
    -o -path /home -o -path /root \) -prune -o -print | sort
}
as_lab() { setpriv --reuid=4242 --regid=4242 --init-groups env HOME=/home/lab USER=lab "$@"; }

apt-get update -qq
say "apt install $deb"
apt-get install -y -qq --no-install-recommends "$deb" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; fail "apt install"; }
grep -c '^Setting up' /tmp/apt.log | sed 's/^/package-check: packages set up: /'
dpkg -L quillmoth >/tmp/package-files
# The comparison's "before": every dependency in place, the package not yet.
dpkg --purge quillmoth >/dev/null
snapshot >/tmp/before
dpkg -i "$deb" >/dev/null

version=$(as_lab quillmoth --version)
say "$version"
[[ $version == "quillmoth "* ]] || fail "--version said: $version"

echo 'lab:right horse' | chpasswd

# The user's side: private system and session buses, a logind mock, Xvfb, trayer.
as_lab bash -euo pipefail -c '
  say() { echo "package-check: $*"; }
  fail() { echo "package-check: FAILED: $*" >&2; for f in /tmp/*.log; do echo "== $f"; tail -n 30 "$f"; done >&2; exit 1; }
  until_ok() { local end=$((SECONDS + 30)); until "$@" >/dev/null 2>&1; do ((SECONDS < end)) || return 1; sleep 0.2; done; }
  export XDG_RUNTIME_DIR=/tmp/run QT_QPA_PLATFORM=xcb DISPLAY=:207
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system" --fork --nopidfile
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system"
  python3 -m dbusmock --system --template logind -l /tmp/logind-calls.log >/tmp/logind.log 2>&1 &
  until_ok dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
    org.freedesktop.DBus.Peer.Ping || fail "logind mock did not start"

  quillmoth run -- true || fail "run -- true"
  grep -q "Inhibit" /tmp/logind-calls.log || fail "run took no inhibitor from logind"
  say "quillmoth run -- true: exit 0, an idle inhibitor taken from logind"

  Xvfb :207 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  until_ok xdpyinfo || fail "Xvfb did not start"
  # The session bus as a desktop starts it: the installed service files, the display.
  dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --fork --nopidfile >/tmp/program.log 2>&1
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  trayer --edge bottom --align right --widthtype request >/tmp/trayer.log 2>&1 &
  until_ok sh -c "xwininfo -root -tree | grep -qi trayer" || fail "trayer did not start"

  if quillmoth status >/tmp/status.txt 2>&1; then fail "status started the program"; fi
  quillmoth start 5m >/tmp/start.txt 2>&1 || fail "start: $(cat /tmp/start.txt)"
  say "quillmoth start 5m (the bus started the tray program): $(head -n1 /tmp/start.txt)"
  quillmoth status --json | grep -q "\"active\":true" || fail "no session after start"

  # Launched again, the running copy opens its panel (loaded now: its QML modules and fonts).
  quillmoth >>/tmp/second.log 2>&1 || true
  until_ok xdotool search --onlyvisible --name "^Quillmoth$" || fail "the panel did not open"
  ! grep -Ei "is not installed|module .* not found|failed to load" /tmp/program.log || fail "the panel reported missing parts"
  say "the panel opened"
  xdotool key Escape

  # A lock: the guard from libexec covers the display; the password goes through PAM.
  quillmoth lock || fail "lock"
  xdotool search --onlyvisible --name "^Quillmoth lock guard$" >/dev/null || fail "no lock cover"
  unlocked() { ! xdotool search --onlyvisible --name "^Quillmoth lock guard$"; }
  end=$((SECONDS + 30))
  until unlocked >/dev/null 2>&1; do
    ((SECONDS < end)) || fail "the right password did not unlock"
    xdotool type --delay 5 "right horse"; xdotool key Return; sleep 1
  done
  say "locked, and unlocked with the password"
  status=0; printf "right horse" | /usr/libexec/quillmoth-pam-check || status=$?
  [ "$status" = 42 ] || fail "the helper refused the right password ($status)"
  status=0; printf "wrong" | /usr/libexec/quillmoth-pam-check || status=$?
  [ "$status" = 1 ] || fail "the helper did not refuse a wrong password ($status)"
'
# The helper asks the quillmoth service, not another: a service that denies makes it refuse.
echo 'auth required pam_deny.so' >/etc/pam.d/quillmoth
status=0; printf 'right horse' | as_lab /usr/libexec/quillmoth-pam-check || status=$?
[ "$status" = 1 ] || fail "the helper did not use /etc/pam.d/quillmoth ($status)"
say "the PAM service /etc/pam.d/quillmoth checks the password"

# The rule the program installs for lid-closed mode goes with a purge too.
[ -d /etc/polkit-1/rules.d ] && echo '// test' >/etc/polkit-1/rules.d/50-quillmoth.rules
apt-get purge -y -qq quillmoth >/dev/null
snapshot >/tmp/after
if ! diff /tmp/before /tmp/after; then fail "apt purge left files behind (above)"; fi
while read -r f; do
  [ -d "$f" ] || [ ! -e "$f" ] || fail "$f is still there after purge"
done </tmp/package-files
say "apt purge: no file of the package left"
