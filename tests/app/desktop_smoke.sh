#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server with a window manager, as a user on a
# desktop meets it: the connection window shows no caption text, the local
# choice opens the main window, the window manager gives it focus, and nothing
# is selected - so the first click on "执行语句" asks for a statement instead
# of hitting a button that went disabled under the pointer.
#
# Usage: desktop_smoke.sh PROGRAM [SCREENSHOT_DIR]
# Exits 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing.
set -u
program=$1
shots=${2:-}
stage=$(dirname "$program")

for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# A private copy of the program and its files, so nothing in the build changes.
cp "$program" "$work/" && cp -r "$stage/data" "$stage/photo" "$work/" || fail "cannot stage the program"
[ -f "$stage/config.ini" ] && cp "$stage/config.ini" "$work/"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

snap() {
    [ -n "$shots" ] && command -v import >/dev/null && mkdir -p "$shots" && import -window root "$shots/$1.png"
}

QT_QPA_PLATFORM=xcb "$work/qorvex" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

visible_windows() {
    xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null
}
wait_for_windows() {
    local want=$1
    for _ in $(seq 150); do
        [ "$(visible_windows | wc -l)" -ge "$want" ] && return 0
        sleep 0.1
    done
    return 1
}

wait_for_windows 1 || fail "the connection window did not appear"
sleep 0.5
connect=$(visible_windows | head -n1)
title=$(xprop -id "$connect" _NET_WM_NAME WM_NAME)
echo "connection window: $title"
shown=$(printf '%s\n' "$title" | sed -n 's/^[^"]*"\(.*\)"$/\1/p' | tr -d ' \n')
[ -z "$shown" ] || fail "the connection window shows a caption: $title"
snap 1-connect

# "连接本地MDB数据库": the second button, its centre at (112, 100).
xdotool mousemove --window "$connect" 112 100 click 1
main=
for _ in $(seq 150); do
    main=$(xdotool search --onlyvisible --pid "$program_pid" --name '^Qorvex' 2>/dev/null | head -n1)
    [ -n "$main" ] && break
    sleep 0.1
done
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 1
[ "$(xdotool getwindowfocus)" = "$main" ] || echo "note: focus is on window $(xdotool getwindowfocus), not $main"
snap 2-main-focused

# "执行语句" at (292, 71): with nothing selected it asks for a statement in a
# message box; had the focus selected the first directory, the button would
# be disabled and nothing would open.
xdotool mousemove --window "$main" 292 71 click 1
wait_for_windows 2 || fail "the first click on 执行语句 did nothing: something was selected"
snap 3-first-click
box=$(visible_windows | grep -vx "$main" | grep -vx "$connect" | head -n1)
echo "message box: $(xprop -id "$box" _NET_WM_NAME)"
xprop -id "$box" _NET_WM_NAME | grep -q '信息：' || fail "the window that opened is not the message box"
echo "PASS: no caption on the connection window, nothing selected after focus"
