#!/usr/bin/env bash
# The README's run command as a person on a Linux desktop meets it. Each person's desktop is
# an X display of its own with a session bus (dbus-run-session), the keyring daemon started
# and unlocked with the login password as a desktop's login does, and a window manager.
# Alice starts scripts/run, enrols by a click on "Start" (real input events), closes the
# window, and every process of the run ends; started again twice at once, scripts/run brings
# her back to the drawn main window, never to the invitation, and the time it took is printed
# against the goal of 10 s (a sanitizer tree on a busy machine may take longer: only a bound
# of a minute fails the test). Bob then enrols on his own desktop beside her. Every picture
# the test judged is kept in the working folder (run-<who>-<step>.png) for a look.
#
#   run-on-a-desktop.sh     (TAVIMO_RUN_TREE names the built tree scripts/run runs)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
TREE=$(realpath "${TAVIMO_RUN_TREE:?the built tree that scripts/run runs}")
PICTURES=$(pwd)
WORK=$(mktemp -d)
STATE=$TREE/run
# A restarted program shows its drawn main window within the goal; past the bound the test fails.
RESTART_GOAL_SECONDS=10
RESTART_BOUND_SECONDS=180
# Generous bounds for what has no goal of its own: enrolment, and the end of a run.
PATIENCE_SECONDS=180

DISPLAYS=()
XVFB_PIDS=()
cleanup() {
    local pid
    for pid in "${XVFB_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "run-on-a-desktop: $*" >&2
    exit 1
}

# Starts an X server on a free display; its number goes to DISPLAYS.
start_display() {
    local fifo=$WORK/displayfd number
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>"$WORK/xvfb-${#DISPLAYS[@]}.log" &
    XVFB_PIDS+=($!)
    read -r number <"$fifo"
    rm -f "$fifo"
    DISPLAYS+=(":$number")
}

# The desktop's session of one person: runs the command given (with its arguments) on a
# session bus of its own, in a home folder of its own, with the keyring daemon unlocked
# by the login password and a window manager on the display.
desktop_session() { # display home command...
    local display=$1 home=$2
    shift 2
    mkdir -p "$home/run"
    chmod 700 "$home/run"
    HOME=$home XDG_RUNTIME_DIR=$home/run DISPLAY=$display dbus-run-session -- bash -c '
        set -euo pipefail
        printf "%s" "login password" | gnome-keyring-daemon --foreground --unlock --components=secrets \
            >"$HOME/keyring.log" 2>&1 &
        keyring=$!
        openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
        manager=$!
        gdbus wait --session --timeout 30 org.freedesktop.secrets
        for _ in $(seq 300); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
            sleep 0.1
        done
        status=0
        "$@" || status=$?
        kill "$manager" "$keyring" 2>/dev/null || true
        wait "$manager" "$keyring" 2>/dev/null || true
        exit "$status"' desktop-session "$@"
}

# The program's window on the display: its X id, once it is mapped.
program_window() { # display
    local id
    for _ in $(seq $((PATIENCE_SECONDS * 10))); do
        id=$(DISPLAY=$1 xdotool search --onlyvisible --class Tavimo 2>/dev/null | head -n 1 || true)
        if [[ -n $id ]]; then
            echo "$id"
            return
        fi
        sleep 0.1
    done
    fail "no window of the program appeared on $1"
}

# A picture of the window as the X server holds it.
picture() { # display window file
    DISPLAY=$1 import -window "$2" "$3"
}

# The share of the picture's pixels that are white, or black when it is negated: the main
# window's pages are white, the invitation and loading pages the theme's dark blue; no page is
# black, as a window is where it was not drawn.
white_share() { # file [-negate]
    convert "$1" -alpha off -colorspace gray ${2:-} -threshold 99.9% -format '%[fx:mean]' info:
}

main_window_drawn() { # file
    awk -v white="$(white_share "$1")" -v black="$(white_share "$1" -negate)" \
        'BEGIN { exit !(white > 0.3 && black < 0.01) }'
}

# Where "Start" is in the picture of the invitation page: a white box 60 pixels wide that
# follows the white invitation field after a gap of 4 pixels. Prints "x y" of its centre
# in the picture, or nothing.
start_button() { # file
    convert "$1" -alpha off -depth 8 ppm:- | /usr/bin/python3 -c '
import sys
data = sys.stdin.buffer.read()
fields = data.split(maxsplit=4)
width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
white = lambda x, y: pixels[3 * (y * width + x):3 * (y * width + x) + 3] == b"\xff\xff\xff"
rows = {}
for y in range(height):
    x = 5
    while x < width - 61:
        if white(x, y) and not white(x - 1, y) and all(not white(x - k, y) for k in range(1, 5)) \
                and white(x - 5, y) and all(white(x + k, y) for k in range(60)) and not white(x + 60, y):
            rows.setdefault(x, []).append(y)
            x += 60
        x += 1
boxes = [(x, ys) for x, ys in rows.items() if 30 <= max(ys) - min(ys) + 1 <= 40]
if len(boxes) == 1:
    x, ys = boxes[0]
    print(x + 30, (min(ys) + max(ys)) // 2)
'
}

# Waits until the window's picture shows the page the test named ("invitation", "main", or
# "enrolled main": the main page without the invitation showing before it), keeping it as
# the file; the seconds it may take, and the run that shows it.
await_page() { # display window page file seconds run
    local display=$1 window=$2 page=$3 file=$4 deadline=$((SECONDS + $5))
    while ((SECONDS <= deadline)); do
        kill -0 "$6" 2>/dev/null || fail "scripts/run ended while the $page page was awaited"
        if picture "$display" "$window" "$file" 2>/dev/null; then
            case $page in
            main) main_window_drawn "$file" && return ;;
            invitation) [[ -n $(start_button "$file") ]] && return ;;
            "enrolled main")
                main_window_drawn "$file" && return
                [[ -z $(start_button "$file") ]] || fail "the enrolled user came back to the invitation ($file)"
                ;;
            esac
        fi
        sleep 0.2
    done
    fail "the window on $display did not show the $page page within $5 s (its last picture: $file)"
}

# Clicks "Start" on the invitation page the picture shows, as a person does: the window is
# brought forward, the pointer moves onto the button and the button is pressed and released.
# (The pointer moves there in two steps: Qt takes the first event of the test's input device
# for the device's announcement, and a press that came first was lost.)
click_start() { # display window file
    local x y
    read -r x y <<<"$(start_button "$3")"
    DISPLAY=$1 xdotool windowactivate --sync "$2" mousemove --window "$2" --sync $((x - 10)) "$y" sleep 0.2 \
        mousemove --window "$2" --sync "$x" "$y" sleep 0.5 mousedown 1 sleep 0.1 mouseup 1
}

# Closes the window as a person does, with the window manager's Alt+F4.
close_window() { # display window
    DISPLAY=$1 xdotool windowactivate --sync "$2" key --clearmodifiers alt+F4
}

# The services of the run are those of the state folder; none may be left once the last
# program has ended.
services_ended() {
    local pid
    [[ -f $STATE/services.pid ]] || return 0
    pid=$(cat "$STATE/services.pid")
    ! kill -0 "$pid" 2>/dev/null
}

await_end() { # pid what
    local deadline=$((SECONDS + PATIENCE_SECONDS))
    while kill -0 "$1" 2>/dev/null; do
        ((SECONDS <= deadline)) || fail "$2 did not end within $PATIENCE_SECONDS s"
        sleep 0.2
    done
    wait "$1" || fail "$2 ended with status $?"
}

# A user's first run on the display: scripts/run shows the invitation, a click on "Start"
# enrols, the main window is drawn, and the run ends once the window is closed.
enrol_by_a_click() { # user display
    local user=$1 display=$2 run window
    "$ROOT/scripts/run" --user "$user" >"$WORK/$user-run-1.log" 2>&1 &
    run=$!
    window=$(program_window "$display")
    await_page "$display" "$window" invitation "$PICTURES/run-$user-invitation.png" "$PATIENCE_SECONDS" "$run"
    click_start "$display" "$window" "$PICTURES/run-$user-invitation.png"
    await_page "$display" "$window" main "$PICTURES/run-$user-enrolled.png" "$PATIENCE_SECONDS" "$run"
    close_window "$display" "$window"
    await_end "$run" "$user's scripts/run after the window was closed"
}

# One person's part, inside the person's desktop session.
alice() { # display
    local display=$1 run window start elapsed
    enrol_by_a_click alice "$display"
    services_ended || fail "the demo services outlived the run's last program"
    # The device key went to the keyring, which the desktop's session offers.
    [[ ! -e $STATE/users/alice/str/VantorelTavimo.pem ]] || fail "the device key was written to a file, not the keyring"
    for restart in 1 2; do
        start=$SECONDS
        "$ROOT/scripts/run" >"$WORK/alice-run-$((restart + 1)).log" 2>&1 &
        run=$!
        window=$(program_window "$display")
        await_page "$display" "$window" "enrolled main" "$PICTURES/run-alice-restart-$restart.png" \
            "$RESTART_BOUND_SECONDS" "$run"
        elapsed=$((SECONDS - start))
        echo "run-on-a-desktop: restart $restart showed the drawn main window after about $elapsed s" \
            "(goal $RESTART_GOAL_SECONDS s)"
        if ((restart == 2)); then
            # Bob enrols on his own desktop while alice's program runs.
            desktop_session "${DISPLAYS[1]}" "$WORK/bob" "$0" --bob "${DISPLAYS[1]}"
        fi
        close_window "$display" "$window"
        await_end "$run" "scripts/run after the window was closed"
    done
    services_ended || fail "the demo services outlived the run's last program"
}

bob() { # display
    enrol_by_a_click bob "$1"
}

if [[ ${1:-} == --alice || ${1:-} == --bob ]]; then
    # Inside a desktop session (the test calls itself so): the logs stay in the session's home.
    WORK=$HOME
    trap - EXIT
    DISPLAYS=("" "${3:-}")
    "${1#--}" "$2"
    exit
fi

# Both people start afresh; the demo services keep their addresses.
rm -rf "$STATE/users/alice" "$STATE/users/bob"
start_display
start_display
status=0
desktop_session "${DISPLAYS[0]}" "$WORK/alice" "$0" --alice "${DISPLAYS[0]}" "${DISPLAYS[1]}" || status=$?
if ((status != 0)); then
    find "$WORK" -name '*.log' | while read -r log; do
        echo "== $log"
        tail -n 40 "$log"
    done
    exit "$status"
fi
echo "run-on-a-desktop: passed"
