#!/bin/sh
# Time from starting the station program (kestran) to its login dialog on screen, on a station folder
# made by `kestran-station init`, under one Xvfb server for all runs. The program is ended once the
# dialog is up. Prints each run and the minimum, median and maximum. Target: under 1 s.
#
# Usage: bench/startup-to-login.sh [BUILD_DIR] [RUNS]   (default build, 10)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
[ -x "$build/apps/kestran/kestran" ] && [ -x "$build/apps/kestran-station/kestran-station" ] ||
    { echo "build $build first (targets kestran, kestran-station)" >&2; exit 2; }
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export XDG_CONFIG_HOME="$work/config"
"$build/apps/kestran-station/kestran-station" init "$work/lane" >/dev/null

cd "$work/lane/station"
xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 - "$build/apps/kestran/kestran" "$runs" <<'PY'
import os, signal, statistics, subprocess, sys, time
program, runs = sys.argv[1], int(sys.argv[2])
env = dict(os.environ, QT_LOGGING_RULES="kestran.startup.debug=true")
times = []
for i in range(runs):
    start = time.monotonic()
    p = subprocess.Popen([program], stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
    shown = None
    for line in p.stderr:
        if b"login dialog shown" in line:
            shown = time.monotonic() - start
            break
    p.send_signal(signal.SIGTERM)
    p.wait()
    if shown is None:
        sys.exit("the login dialog did not come up")
    times.append(shown * 1000)
    print("run %2d: %6.1f ms" % (i + 1, times[-1]))
print("start-up to the login dialog: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)"
      % (min(times), statistics.median(times), max(times), runs))
PY
