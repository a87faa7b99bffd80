#!/usr/bin/env bash
# Start-up time, idle CPU, idle wake-ups and resident memory of the release program under Xvfb
# (1440 × 900) against the demo daemon, each printed beside its aim.
#
#   bash bench/footprint.sh [--sizes "1000 10000 100000"] [--starts 5] [--idle-seconds 60]
#                           [--soak-minutes 30] [--no-build] [--build-dir DIR]
#
# For each size: the time from launch to the first rows painted (median of --starts launches,
# taken from the program's own start-up trace), the resident memory once settled, and the CPU
# used and the wake-ups (voluntary context switches of all the program's threads) while idle
# over --idle-seconds, with unchanging torrents and with torrents that change every second, the
# wake-ups also by thread name, and the unchanging case once more on gRPC's own defaults
# (QUILLET_GRPC_DEFAULTS=1) to show what the client's own event engine and timers save. Then
# one run of --soak-minutes with changing torrents at 10,000 torrents, whose resident memory
# must not grow. --build-dir measures another release build (say, of an older
# commit) instead of build/release; it is never built here.
#
# Each figure is followed by the machine's load average over the last minute and its number of
# cores, and by "BUSY MACHINE" when that load reached half the cores (at least 1): other work then
# slowed the start-up and added CPU time and wake-ups that are not the program's, so the reading
# is not one to compare with another run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

out="$root/build/release"
sizes="1000 10000 100000"
starts=5
idle_seconds=60
soak_minutes=30
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --starts) starts="$2"; shift 2 ;;
    --idle-seconds) idle_seconds="$2"; shift 2 ;;
    --soak-minutes) soak_minutes="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    --build-dir) out="$(cd "$2" && pwd)"; build=0; shift 2 ;;
    *) echo "usage: bash bench/footprint.sh [--sizes LIST] [--starts N] [--idle-seconds S]" \
            "[--soak-minutes M] [--no-build] [--build-dir DIR]" >&2; exit 2 ;;
  esac
done

if [ "$build" = 1 ]; then
  bash scripts/setup.sh >/dev/null
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=ON >/dev/null
  cmake --build "$out" -j "$(nproc)" --target quillet quillet-demo-daemon >/dev/null
fi
program="$out/gui/quillet"
demo_daemon="$out/tests/support/quillet-demo-daemon"

aim_startup_ms=300
aim_idle_still=0.20
aim_idle_changing=0.35
aim_wakeups_still=4.5
aim_rss_kb=60000
aim_growth_kb=1000
busy_load_per_core=0.5
cores="$(nproc)"

work="$(mktemp -d "${TMPDIR:-/tmp}/quillet-footprint.XXXXXX")"
xvfb_pid=""
daemon_pid=""
client_pid=""
cleanup() {
  for pid in $client_pid $daemon_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb, the demo daemon and the program run with a home of their own, so that nothing measured
# reads or writes the files of the person measuring (GTK's recent files, caches, settings).
home="$work/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"

# A display of our own, so a desktop session's compositor plays no part.
display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || { echo "footprint: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done

clock_ticks="$(getconf CLK_TCK)"

# Starts the demo daemon with $1 torrents (and $2 = --changing or nothing); sets daemon_pid.
start_daemon() {
  local dir="$work/daemon-$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  "$demo_daemon" --torrents "$1" --dir "$dir" --write-gui-config "$dir/config/quillet/gui.toml" \
    ${2:-} >"$dir/daemon.out" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 1 600); do
    [ -s "$dir/config/quillet/gui.toml" ] && break
    sleep 0.1
  done
  [ -s "$dir/config/quillet/gui.toml" ] || { echo "footprint: the demo daemon did not start" >&2; exit 1; }
  config_home="$dir/config"
}

stop_pid() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

grpc_defaults=""  # "1": the program runs on gRPC's own event engine and timer threads

# Launches the program and waits for the first rows on screen; sets client_pid, trace (its
# start-up trace) and startup_ms (the milliseconds from launch to the first rows).
launch() {
  trace="$work/trace.$RANDOM"
  local launched
  launched="$(date +%s%N)"
  QUILLET_STARTUP_TRACE=1 QUILLET_GRPC_DEFAULTS="$grpc_defaults" DISPLAY="$display" \
    XDG_CONFIG_HOME="$config_home" "$program" 2>"$trace" &
  client_pid=$!
  for _ in $(seq 1 300); do
    grep -q "first rows painted" "$trace" 2>/dev/null && break
    sleep 0.05
  done
  local painted
  painted="$(awk '/first rows painted/ { sub("at=", "", $(NF-1)); print $(NF-1) }' "$trace")"
  [ -n "$painted" ] || { echo "footprint: no rows on screen after 15 s" >&2; cat "$trace" >&2; exit 1; }
  startup_ms="$(awk -v painted="$painted" -v launched="$launched" \
    'BEGIN { printf "%.0f\n", painted - launched / 1e6 }')"
  stages="$(awk -v launched="$launched" '/^quillet startup: / {
      at = $(NF-1); sub("at=", "", at); stage = $0
      sub("^quillet startup: ", "", stage); sub(" at=.*", "", stage)
      printf "            %6.1f ms  %s\n", at - launched / 1e6, stage }' "$trace")"
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# "tid name voluntary-switches" for every thread of process $1 alive now.
thread_switches() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" -v name="$(tr ' ' '_' <"$task/comm" 2>/dev/null)" \
      '/^voluntary_ctxt_switches:/ { print tid, name, $2 }' "$task/status" 2>/dev/null || true
  done
}

# Watches the program for $1 seconds; sets idle_cpu_share (percent of one core), wakeups (the
# voluntary context switches of all its threads, a second), wakeup_threads (how many threads
# there were) and wakeup_detail (the wake-ups a second by thread name, the busiest first). A
# thread that started meanwhile counts from zero; one that ended meanwhile is not counted.
idle_measure() {
  local before after ticks_before ticks_after
  before="$(thread_switches "$client_pid")"
  ticks_before="$(cpu_ticks "$client_pid")"
  sleep "$1"
  ticks_after="$(cpu_ticks "$client_pid")"
  after="$(thread_switches "$client_pid")"
  idle_cpu_share="$(awk -v b="$ticks_before" -v a="$ticks_after" -v s="$1" -v t="$clock_ticks" \
    'BEGIN { printf "%.3f\n", (a - b) / t / s * 100 }')"
  local per_thread
  per_thread="$(printf '%s\n--\n%s\n' "$before" "$after" | awk -v s="$1" '
    $1 == "--" { later = 1; next }
    !later { start[$1] = $3; next }
    { name[$1] = $2; delta[$1] = $3 - (($1 in start) ? start[$1] : 0) }
    END { for (tid in delta) printf "%s %.3f\n", name[tid], delta[tid] / s }')"
  wakeups="$(echo "$per_thread" | awk '{ sum += $2 } END { printf "%.2f\n", sum }')"
  wakeup_threads="$(echo "$per_thread" | grep -c .)"
  wakeup_detail="$(echo "$per_thread" | awk '{ sum[$1] += $2; n[$1]++ }
    END { for (k in sum) printf "%s %.2f %d\n", k, sum[k], n[k] }' | sort -k2,2nr |
    awk '{ printf "%s%s %s%s", (NR > 1 ? ", " : ""), $1, $2, ($3 > 1 ? " (" $3 " threads)" : "") }')"
}

verdict() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v <= aim) ? "ok" : "over" }'; }

load_now() { awk '{ print $1 }' /proc/loadavg; }

# "  load L (N cores)" for the load $1 (the load average now if not given; $2 says which, such as
# "highest "), and the warning when it says the machine was busy.
load_note() {
  awk -v load="${1:-$(load_now)}" -v which="${2:-}" -v cores="$cores" \
    -v per_core="$busy_load_per_core" 'BEGIN {
    busy = cores * per_core; if (busy < 1) busy = 1
    printf "  %sload %s (%d cores)%s", which, load, cores,
      (load + 0 >= busy ? "  BUSY MACHINE: taken while other work ran, not comparable" : "") }'
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "footprint: $program on Xvfb $display, 1440x900"
for size in $sizes; do
  start_daemon "$size"
  times=()
  for _ in $(seq 1 "$starts"); do
    launch
    times+=("$startup_ms")
    if [ "${#times[@]}" -lt "$starts" ]; then
      stop_pid "$client_pid"
    fi
  done
  startup="$(echo "${times[*]}" | median)"
  echo "start-up  torrents=$size  first rows ${startup} ms (median of ${times[*]})  aim <= ${aim_startup_ms} ms  $(verdict "$startup" "$aim_startup_ms")$(load_note)"
  echo "          stages of the last start, from launch:"
  echo "$stages"
  sleep 10
  rss="$(rss_kb "$client_pid")"
  echo "memory    torrents=$size  resident ${rss} kB  aim <= ${aim_rss_kb} kB  $(verdict "$rss" "$aim_rss_kb")$(load_note)"
  idle_measure "$idle_seconds"
  echo "idle cpu  torrents=$size  unchanging ${idle_cpu_share} % of a core over ${idle_seconds} s  aim <= ${aim_idle_still} %  $(verdict "$idle_cpu_share" "$aim_idle_still")$(load_note)"
  echo "wake-ups  torrents=$size  unchanging ${wakeups} a second (${wakeup_threads} threads)  aim <= ${aim_wakeups_still}  $(verdict "$wakeups" "$aim_wakeups_still")$(load_note)"
  echo "          by thread: $wakeup_detail"
  stop_pid "$client_pid"

  grpc_defaults=1
  launch
  sleep 10
  idle_measure "$idle_seconds"
  echo "wake-ups  torrents=$size  unchanging ${wakeups} a second (${wakeup_threads} threads) on gRPC's defaults (QUILLET_GRPC_DEFAULTS=1), ${idle_cpu_share} % of a core$(load_note)"
  echo "          by thread: $wakeup_detail"
  stop_pid "$client_pid"
  grpc_defaults=""
  stop_pid "$daemon_pid"

  start_daemon "$size" --changing
  launch
  sleep 10
  idle_measure "$idle_seconds"
  echo "idle cpu  torrents=$size  changing   ${idle_cpu_share} % of a core over ${idle_seconds} s  aim <= ${aim_idle_changing} %  $(verdict "$idle_cpu_share" "$aim_idle_changing")$(load_note)"
  echo "wake-ups  torrents=$size  changing   ${wakeups} a second (${wakeup_threads} threads)$(load_note)"
  echo "          by thread: $wakeup_detail"
  stop_pid "$client_pid"
  stop_pid "$daemon_pid"
done

if [ "$soak_minutes" != 0 ]; then
  start_daemon 10000 --changing
  launch
  sleep 10
  first="$(rss_kb "$client_pid")"
  peak="$first"
  series="$first"
  loads="$(load_now)"
  for _ in $(seq 1 "$soak_minutes"); do
    sleep 60
    now="$(rss_kb "$client_pid")"
    [ "$now" -gt "$peak" ] && peak="$now"
    series="$series $now"
    loads="$loads $(load_now)"
  done
  peak_load="$(echo "$loads" | tr ' ' '\n' | sort -g | tail -n 1)"
  last="$(rss_kb "$client_pid")"
  growth=$((last - first))
  echo "memory    soak ${soak_minutes} min, changing, torrents=10000  resident ${first} -> ${last} kB (peak ${peak})  growth ${growth} kB  aim <= ${aim_growth_kb} kB  $(verdict "$growth" "$aim_growth_kb")$(load_note "$peak_load" "highest ")"
  echo "          resident each minute (kB): $series"
  echo "          load each minute: $loads"
  stop_pid "$client_pid"
  stop_pid "$daemon_pid"
fi
