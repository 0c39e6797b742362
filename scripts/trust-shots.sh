#!/usr/bin/env bash
# Screenshots of what the operator sees when links fail, on a virtual X server:
#   shots/port-error.png    a controller whose serial port does not exist, at start-up
#   shots/lost-link.png     the supply on the network went away: the warning and the red lamp
#   shots/reconnecting.png  the window while the link is retried
#   shots/reconnected.png   the supply is back; the window is connected and locked
# Then the program is stopped with SIGTERM and the operation log shows how it closed.
#
#   scripts/trust-shots.sh [BUILD]     (BUILD: the build folder, default build)
set -euo pipefail
build=$(readlink -f "${1:-build}")
prog="$build/lenzo2"
sim="$build/tools/psu-sim/psu-sim"
out=$(pwd)/shots
mkdir -p "$out"
root=$(mktemp -d /tmp/lenzo2-shots-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/settings" "$root/documents" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
export XDG_RUNTIME_DIR="$root/runtime" LENZO2_SETTINGS_DIR="$root/settings/" LENZO2_DATA_DIR="$root/documents/"
printf '[Options]\r\nPSU0=1\r\nPSU1=1\r\nPSU2=1\r\nVirtual=1\r\n' > "$LENZO2_SETTINGS_DIR/Lenzo2_v00.ini"
config="${LENZO2_SETTINGS_DIR}Psu2Config.pscx"
QT_QPA_PLATFORM=offscreen "$prog" --write-demo-config "$config" 2>/dev/null

# The simulator on a TCP port; the first controller is pointed at it, the second at a serial
# port that does not exist.
"$sim" --tcp 0 > "$root/sim.out" 2> "$root/sim.log" &
simpid=$!
for _ in $(seq 50); do [ -s "$root/sim.out" ] && break; sleep 0.1; done
port=$(head -n1 "$root/sim.out")
python3 - "$config" "$port" <<'PY'
import sys, xml.etree.ElementTree as ET
path, port = sys.argv[1], sys.argv[2]
tree = ET.parse(path)
ctrls = tree.getroot().find('LENZO2_1/Controllers')
def put(c, key, value):
    e = c.find(key)
    if e is None:
        e = ET.SubElement(c, key)
    e.text = value
q1, q2 = ctrls.find('Ctrl000'), ctrls.find('Ctrl001')
put(q1, 'ConnectType', '1'); put(q1, 'IP', '127.0.0.1'); put(q1, 'IPPort', port); put(q1, 'ConnectOnStartup', '1')
put(q2, 'ConnectType', '0'); put(q2, 'COM1', '/tmp/lznone'); put(q2, 'ConnectOnStartup', '1')
# Room for both windows whole, one above the other.
def place(parent, l, t, r, b):
    rc = parent.find('wpl/rcNormalPosition')
    for k, v in zip(('left', 'top', 'right', 'bottom'), (l, t, r, b)):
        rc.find(k).text = str(v)
place(tree.getroot().find('LENZO2_1'), 10, 10, 1000, 990)
place(q1, 0, 0, 900, 400)
place(q2, 0, 410, 900, 810)
tree.write(path, xml_declaration=False)
PY
sed -i '1i <?xml version="1.0"?>' "$config"

cat > "$root/run.sh" <<INNER
set -u
"$prog" > "$root/prog.log" 2>&1 &
prog=\$!
sleep 4
import -window root "$out/port-error.png"
xdotool key Return; sleep 1
kill $simpid; sleep 2
import -window root "$out/lost-link.png"
xdotool key Return; sleep 1.5
import -window root "$out/reconnecting.png"
"$sim" --tcp $port > /dev/null 2>> "$root/sim.log" &
sleep 5
import -window root "$out/reconnected.png"
kill -TERM \$prog
wait \$prog
kill \$! 2>/dev/null
INNER
xvfb-run -a -s "-screen 0 1600x1000x24" bash "$root/run.sh"
echo "--- operation log:"
cat "$LENZO2_DATA_DIR/Operation log files/"*_LOG.TXT | tr -d '\r'
ls -l "$out"/port-error.png "$out"/lost-link.png "$out"/reconnecting.png "$out"/reconnected.png
