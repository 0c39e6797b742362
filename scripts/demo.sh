#!/usr/bin/env bash
# Starts the program on a throwaway profile: a fresh home, settings and data folder under /tmp,
# with every hardware family and the virtual supply enabled and a virtual controller of each
# family ("Q1 doublet" and "Q2 triplet" QX-405e, "Q3 Bruker doublet", "Q4 Heinzinger doublet")
# that connect on start, so the operator can try every window without touching real hardware or
# real files.
#
#   scripts/demo.sh PROGRAM [program arguments...]
#
# Without a display (no DISPLAY / WAYLAND_DISPLAY) the program runs for a few seconds on a
# virtual X server and a screenshot is left in shots/demo.png.
# LENZO2_DEMO_KEEP=1 keeps the profile folder afterwards (its path is printed).
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [arguments...]" >&2
  exit 2
fi
prog=$(readlink -f "$1")
shift
if [ ! -x "$prog" ]; then
  echo "demo: $prog is not a program (run 'make build' first)" >&2
  exit 1
fi

root=$(mktemp -d /tmp/lenzo2-demo-XXXXXX)
cleanup() {
  if [ "${LENZO2_DEMO_KEEP:-0}" = 1 ]; then
    echo "demo: profile kept in $root"
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT

mkdir -p "$root/home/Documents" "$root/config" "$root/data" "$root/cache" "$root/runtime" \
         "$root/settings" "$root/documents"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export LENZO2_SETTINGS_DIR="$root/settings/"
export LENZO2_DATA_DIR="$root/documents/"

# The hardware options as the options dialog writes them: every family and the virtual supply.
printf '[Options]\r\nPSU0=1\r\nPSU1=1\r\nPSU2=1\r\nVirtual=1\r\n' > "$LENZO2_SETTINGS_DIR/Lenzo2_v00.ini"

# The virtual controllers, written by the program itself (so the file has the program's own
# layout) on the screen the demo runs on, which it measures to place the windows.
config="${LENZO2_SETTINGS_DIR}Psu2Config.pscx"

echo "demo: profile $root"
echo "demo: settings in $LENZO2_SETTINGS_DIR, data in $LENZO2_DATA_DIR"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$prog" --write-demo-config "$config"
  "$prog" "$@"
  exit 0
fi

# No display: run on a virtual X server, take a picture of the screen after start-up.
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$repo/shots"
shot="$repo/shots/demo.png"
echo "demo: no display found; running on a virtual X server for a few seconds"
xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
  "$0" --write-demo-config "$LENZO2_SETTINGS_DIR/Psu2Config.pscx" || exit 1
  "$0" "$@" &
  pid=$!
  sleep 4
  import -window root "'"$shot"'"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' "$prog" "$@"
echo "demo: screenshot in $shot"
