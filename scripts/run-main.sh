#!/bin/sh
# The station's main job: an unattended lane, end to end. Installs what is missing and builds, then
# makes a fresh station folder configured for the simulated lane on loopback addresses only, starts the
# lane (lanesim serve: three scanners, light curtain, distance sensor), the supervision platform
# (lanesim platform) and the station program (kestran, under Xvfb when there is no display) in remote
# control and command-file mode. The control host (lanesim host) drives each vehicle through a whole
# cycle: command file, new measurement, measure, the vehicle through the gate, the result file, save.
# Prints a table of truth against measured values and verdicts, writes main-job.json (its path is the
# last line printed), and ends with status 0 only when every record was saved and the station closed
# cleanly.
#
#   KESTRAN_BUILD          build folder (default build/)
#   KESTRAN_MAIN_VEHICLES  the vehicles, by type code (default "H11 K33 B12")
set -eu
cd "$(dirname "$0")/.."
root=$PWD
build=${KESTRAN_BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
run=$build/main-job
vehicles=${KESTRAN_MAIN_VEHICLES:-H11 K33 B12}

if [ -z "${KESTRAN_MAIN_JOB_INNER:-}" ]; then
    ./scripts/install-deps.sh
    ./scripts/build.sh "$build"
    rm -rf "$run"
    mkdir -p "$run"
    if [ -z "${DISPLAY:-}" ]; then
        # An X server of the job's own, whose frame buffer (a file) gives the screenshots.
        mkdir -p "$run/screen"
        exec env KESTRAN_MAIN_JOB_INNER=1 KESTRAN_BUILD="$build" \
            KESTRAN_MAIN_FRAMEBUFFER="$run/screen/Xvfb_screen0" \
            xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -fbdir $run/screen" "$root/scripts/run-main.sh"
    fi
fi

bin=$build/apps
lanesim=$bin/lanesim/lanesim
station_tool=$bin/kestran-station/kestran-station
helper=$root/scripts/main-job.py
# The station's per-user settings store belongs to this run, not to the user running it.
export XDG_CONFIG_HOME="$run/config"

pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    for p in $pids; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "main job: $*" >&2
    exit 1
}

# Waits up to $2 seconds for the file $1 to hold the text $3 (a process's output or ready file).
wait_for() {
    n=0
    while ! grep -q "$3" "$1" 2>/dev/null; do
        n=$((n + 1))
        [ "$n" -le $(($2 * 10)) ] || fail "timed out waiting for '$3' in $1"
        sleep 0.1
    done
}

free_port() { # $1 tcp|udp, $2 address
    /usr/bin/python3 -c 'import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_STREAM if sys.argv[1] == "tcp" else socket.SOCK_DGRAM)
s.bind((sys.argv[2], 0))
print(s.getsockname()[1])' "$1" "$2"
}

set_key() {
    "$station_tool" --station "$run/lane" set "$@" >/dev/null || fail "cannot set $1"
}

# --- the station folder, for the loopback twins only ---
"$station_tool" init "$run/lane" >/dev/null
station=$run/lane/station
command_folder=$run/lane/command
station_port=$(free_port udp 127.0.0.1)
host_port=$(free_port udp 127.0.0.1)
scanner_port=$(free_port tcp 127.0.60.3)

# --- the lane ---
"$lanesim" serve --ini "$station" --ready-file "$run/lane.ready" --port "$scanner_port" \
    --control 127.0.60.1:0 --approach 1000 --cml "$run/ttyCML" --ods "$run/ttyODS" \
    </dev/null >"$run/lane.out" 2>"$run/lane.log" &
pids="$pids $!"
wait_for "$run/lane.ready" 60 '"ready"'
control=$(sed -n 's/.*"control":"\([^"]*\)".*/\1/p' "$run/lane.ready")
[ -n "$control" ] || fail "no control socket in $run/lane.ready"

"$lanesim" platform --listen 127.0.60.8:0 </dev/null >"$run/platform.out" 2>"$run/platform.log" &
pids="$pids $!"
wait_for "$run/platform.out" 60 "serving on"
endpoint=$(sed -n '1s/.*(\(.*\)).*/\1/p' "$run/platform.out")

# Remote control (the login's "本地控制模式" unchecked) and command-file mode; every peer on loopback.
set_key V1.0/Netmode 0
set_key V1.0/CommandNetmode 1
set_key V1.0/ConnectNetmode 0
set_key V1.0/AutoCheck 0
set_key V1.0/LocalIP 127.0.0.1
set_key V1.0/LocalPort "$station_port"
set_key V1.0/ServerIP 127.0.0.1
set_key V1.0/ServerPort "$host_port"
set_key V1.0/Endpoint "$endpoint"
# The lane's vehicles drive at 4 km/h; on a busy machine a scanner thread held up makes a pass look
# faster than it was, and the job is about measuring, not about the speed limit.
set_key LED/LimitVelocity 1800

# --- the station program, logged in as the lane's operator ---
(cd "$station" && exec "$bin/kestran/kestran") </dev/null >"$run/station.out" 2>"$run/station.log" &
station_pid=$!
pids="$pids $station_pid"
login=$(timeout 180 xdotool search --sync --onlyvisible --class kestran 2>/dev/null | head -n 1) ||
    fail "the login dialog did not appear (see $run/station.log)"
[ -n "$login" ] || fail "the login dialog did not appear (see $run/station.log)"
# The dialog's name and password fields and its "登录" button, by their places in the dialog. Keys
# typed before the dialog takes input are lost: the login is tried again while the dialog stays.
attempt=0
while xdotool search --onlyvisible --class kestran 2>/dev/null | grep -qx "$login"; do
    attempt=$((attempt + 1))
    [ "$attempt" -le 5 ] || fail "the login was not taken (see $run/station.log)"
    xdotool mousemove --window "$login" 220 106 click 1 key ctrl+a type --delay 20 test
    xdotool mousemove --window "$login" 220 148 click 1 key ctrl+a type --delay 20 kestran-user
    xdotool mousemove --window "$login" 172 226 click 1
    n=0
    while [ "$n" -lt 100 ] && xdotool search --onlyvisible --class kestran 2>/dev/null | grep -qx "$login"; do
        n=$((n + 1))
        sleep 0.1
    done
done

run_host() { # $1 script name: runs $run/$1.script, output in $run/$1.host.out
    "$lanesim" host --listen "127.0.0.1:$host_port" --station "127.0.0.1:$station_port" --lane "$control" \
        --folder "$command_folder" --script "$run/$1.script" </dev/null >"$run/$1.host.out" \
        2>"$run/$1.host.log" &
    host_pid=$!
    pids_before=$pids
    pids="$pids $host_pid"
    host_status=0
    wait "$host_pid" || host_status=$?
    pids=$pids_before
    return "$host_status"
}

cat >"$run/setup.script" <<EOF
await state=1 code=1 within 180
init
await state=3 within 120
background
await state=6 within 240
EOF
run_host setup || fail "the station did not come up (see $run/setup.host.out and $run/station.log)"

name_of() {
    case $1 in
    H11) echo 重型普通货车 ;;
    K33) echo 小型轿车 ;;
    B12) echo 重型厢式半挂车 ;;
    *) echo "" ;;
    esac
}

n=0
status=0
for kind in $vehicles; do
    n=$((n + 1))
    echo "== $kind" >&2
    serial=MJ$(date +%Y%m%d)$(printf %04d "$n")
    # The registered outline the command file carries: the vehicle's own, as the lane builds it.
    "$lanesim" record --kind "$kind" --seed "$n" --out "$run/$kind.truth" >/dev/null 2>&1 ||
        fail "no truth for $kind"
    set -- $("$helper" standards "$(find "$run/$kind.truth" -name "*truth.json" | head -n 1)")
    # A pass that fails (a vehicle too fast for the limit, a pass cut short) is measured again, as the
    # operator would after "请重新测量": the command file anew, new measurement, measure, drive.
    cat >"$run/$kind.pass.script" <<EOF
cmdfile {"serial":"$serial","newVehicle":"否","plate":"豫A9000$n","vin":"LKESTRANMAINJOB0$n","kind":"$(name_of "$kind")","owner":"主作业运输公司","length":$1,"width":$2,"height":$3,"inspections":1}
new
measure $kind 0 0
await state=9 serial=$serial within 60
lane drive $kind
await result within 120
await length>0 within 60
EOF
    cat >"$run/$kind.save.script" <<EOF
save
await code=9 within 120
EOF
    measured=false
    for attempt in 1 2 3; do
        if run_host "$kind.pass"; then
            measured=true
            break
        fi
        cp "$run/$kind.pass.host.out" "$run/$kind.pass$attempt.host.out"
        echo "main job: pass $attempt of $kind failed (see $run/$kind.pass$attempt.host.out)" >&2
    done
    if $measured && run_host "$kind.save"; then
        if [ -n "${KESTRAN_MAIN_FRAMEBUFFER:-}" ]; then
            cp "$KESTRAN_MAIN_FRAMEBUFFER" "$run/$kind.xwd" &&
                "$helper" screenshot "$run/$kind.xwd" "$run/$kind.png" && rm -f "$run/$kind.xwd" ||
                echo "main job: no screenshot of $kind" >&2
        fi
    else
        echo "main job: the host's cycle of $kind failed (see $run/$kind.*.host.out)" >&2
        status=1
    fi
    printf '{"serial":"%s","passes":%s,"standard":{"length":%s,"width":%s,"height":%s}}\n' "$serial" \
        "$attempt" "$1" "$2" "$3" >"$run/$kind.info"
done

echo close >"$run/close.script"
run_host close || status=1
n=0
while kill -0 "$station_pid" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -le 1200 ] || fail "the station did not end after the close command"
    sleep 0.1
done
if ! wait "$station_pid"; then
    echo "main job: the station ended with a failure (see $run/station.log)" >&2
    status=1
fi

# A record is saved when its report can be made from the database.
for kind in $vehicles; do
    serial=$(sed -n 's/.*"serial":"\([^"]*\)".*/\1/p' "$run/$kind.info")
    if "$station_tool" --station "$run/lane" report "$serial" --pdf "$run/$kind.pdf" >>"$run/report.log" 2>&1; then
        sed -i 's/^{/{"saved":true,/' "$run/$kind.info"
    else
        status=1
    fi
done

# shellcheck disable=SC2086
"$helper" summary "$run" $vehicles || status=1
echo "$run/main-job.json"
exit "$status"
