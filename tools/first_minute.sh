#!/usr/bin/env bash
# A new player's first minute on the desktop build, played under Xvfb with only the keyboard and
# the mouse through xdotool: the keyboard help, the garage, the settings, the showroom, a race
# on the day strip revved with Space and shifted with Right, the garage again (a new player sees
# no advert on the way back), the first engine stage bought with the prize, and the garage left
# by its exit control. Screenshots of each step go to OUT (default docs/), named first-minute-*.png.
# Needs xvfb, xdotool and imagemagick (import). Usage: tools/first_minute.sh PROGRAM [OUT]
set -euo pipefail
program=$(realpath "$1")
out=$(realpath "${2:-docs}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi

# A fresh player: the profile and the settings live in a home of their own.
export HOME="$home" XDG_DATA_HOME="$home/.local/share" ALSOFT_DRIVERS=null
"$program" --seed 2 &
game=$!
window=""
for _ in $(seq 50); do
    window=$(xdotool search --name "Drag Race" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "first_minute: no window" >&2; kill "$game"; exit 1; }

shot() { sleep 0.3; import -window root "$out/first-minute-$1.png"; }
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.6}"; }

sleep 1.5
shot 1-help
click 640 525                      # GOT IT
shot 2-garage
click 182 252                      # SETTINGS
shot 3-settings
xdotool key --window "$window" Escape
sleep 0.5
click 84 624                       # SHOWROOM
xdotool key --window "$window" Right
sleep 0.6
shot 4-showroom
xdotool key --window "$window" Escape
sleep 0.6
click 1116 630                     # RACE
click 408 460 1.2                  # the day strip on the map
xdotool keydown --window "$window" space
sleep 2.6
shot 5-countdown
sleep 1.5                          # the green: let go and go
xdotool keyup --window "$window" space
for wait in 3.5 3.4 4.2 5.4; do
    sleep "$wait"
    xdotool key --window "$window" Right
done
sleep 4
shot 6-result
click 454 500                      # back to the garage: no advert for a new player's first race
sleep 1
shot 7-garage-again
click 330 634                      # ENGINE
click 200 560                      # AIR FILTER: its first stage and its price
shot 8-stage
click 1094 530                     # BUY: the prize spent on the engine
shot 9-stage-bought
click 74 70                        # back to the engine shop
click 74 70                        # back to the garage
shot 10-garage-spent
click 90 172                       # EXIT: the profile is saved and the program ends
wait "$game"
echo "first_minute: screenshots in $out"
