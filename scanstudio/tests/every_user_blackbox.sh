#!/bin/sh
# ScanStudio and ScanLogViewer from their real install root (run inside the
# private namespaces by the black-box test helper) for two ordinary users in
# turn, daemon and bin, each with a home of its own: the layout the install
# gives scan/, a backend object no user can move, remove or replace, the
# window's road as each user (the road program: scan, save a PDF, change a
# setting, close), then both installed programs started by each user, on a
# private Xvfb, with ScanLogViewer's login. The scenario says what is in
# scan/ before the users come:
#   install           the install's shared files
#   first-user        none: the first user's window makes them
#   left-page-files   another user's page files at the fixed page names
# Usage: every_user_blackbox.sh <install root> <road program> <scenario>
set -eu
root=$1
road=$2
scenario=$3
scan="${root}scan"
object="$scan/sane-taliro-q804.so"
users="daemon bin"
shared="auth scanApp.conf scanAppLog.log talirodaemon.pid taliroLogDaemon.pid"
. "$(dirname "$0")/../../tools/blackbox-desktop.sh"
desktop_start 11
# As in the viewer's own black-box test: the X plugin's allocations cannot
# be told apart at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

# as <user> <command...>: the command run by the user, with the user's home.
as() {
    who=$1
    shift
    runuser -u "$who" -- env HOME="/opt/home/$who" XDG_RUNTIME_DIR="/opt/home/$who/run" "$@"
}

# start_as <user> <log> <command...>: in the background; $pid is the
# program's own process (runuser's child).
start_as() {
    who=$1
    log=$2
    shift 2
    as "$who" "$@" >"$log" 2>&1 &
    runner=$!
    started="$started $runner"
    waitfor "$who's $1" program_of "$runner" "$log"
    started="$started $pid"
}
program_of() {
    pid=$(pgrep -P "$1") && return 0
    kill -0 "$1" 2>/dev/null || fail "ended at once: $(cat "$2")"
    return 1
}

# shown <variable> <pid> <log> <title>: the running program shows a window
# of that title, whose id goes into the variable.
shown() {
    kill -0 "$2" 2>/dev/null || fail "the program ended: $(cat "$3")"
    found=$(xdotool search --onlyvisible --name "^$4\$" 2>/dev/null | head -n 1)
    [ -n "$found" ] && eval "$1=\$found"
}

for user in $users; do
    mkdir -p -m 0700 "/opt/home/$user" "/opt/home/$user/run"
    chown "$user:" "/opt/home/$user" "/opt/home/$user/run"
done
mkdir -p "${root}cfg"
printf '[Main]\nCount=0\n' >"${root}cfg/printerlist.ini"

# The install's layout: scan/ and scan/tmp/ are root's and sticky, the shared
# files root's and open to all.
for folder in "$scan" "$scan/tmp"; do
    [ "$(stat -c '%U %a' "$folder")" = "root 1777" ] || fail "$folder: $(stat -c '%U %a' "$folder")"
done
for name in $shared; do
    [ "$(stat -c '%U %a %F' "$scan/$name")" = "root 777 regular empty file" ] \
        || fail "$name: $(stat -c '%U %a %F' "$scan/$name")"
done
pass "install layout"

# No user can move, remove or replace the backend object.
cp "$object" /tmp/object.installed
as daemon mv -f "$object" "$scan/moved.so" 2>/dev/null && fail "daemon moved the object"
as daemon rm -f "$object" 2>/dev/null && fail "daemon removed the object"
as daemon cp /bin/true "$scan/own.so"
as daemon mv -f "$scan/own.so" "$object" 2>/dev/null && fail "daemon renamed a file over the object"
as daemon ln -sf /bin/true "$object" 2>/dev/null && fail "daemon put a link in the object's place"
as daemon sh -c ': >"$1"' - "$object" 2>/dev/null && fail "daemon wrote the object"
cmp -s "$object" /tmp/object.installed || fail "the object changed"
[ ! -e "$scan/moved.so" ] || fail "the object was moved"
pass "backend object kept"

case $scenario in
install) ;;
first-user)
    for name in $shared; do rm "$scan/$name"; done
    ;;
left-page-files)
    for n in 0 1 2; do
        printf 'left' >"$scan/tmp/taliroscane_$n.rgb"
        chown nobody: "$scan/tmp/taliroscane_$n.rgb"
        chmod 0600 "$scan/tmp/taliroscane_$n.rgb"
    done
    ;;
*) fail "no scenario $scenario" ;;
esac

QT_QPA_PLATFORM=offscreen "$road" || fail "the road as $users"
pass "the window's road as $users"

case $scenario in
first-user)
    for name in $shared; do
        [ "$(stat -c '%U %a' "$scan/$name")" = "daemon 777" ] || fail "$name: $(stat -c '%U %a' "$scan/$name")"
    done
    pass "the shared files are the first user's"
    ;;
left-page-files)
    for n in 0 1 2; do
        [ "$(stat -c %U "$scan/tmp/taliroscane_$n.rgb")" = nobody ] && [ "$(cat "$scan/tmp/taliroscane_$n.rgb")" = left ] \
            || fail "another user's page file $n changed"
    done
    pass "another user's page files left alone"
    ;;
esac

# Each user in turn starts both programs; both stay up, and the viewer's
# login opens its log window.
for user in $users; do
    start_as "$user" "/tmp/scanstudio-$user.log" env QT_QPA_PLATFORM=xcb "${root}bin/ScanStudio"
    studio=$pid
    studio_runner=$runner
    waitfor "$user's ScanStudio window" shown studio_window "$studio" "/tmp/scanstudio-$user.log" scanner
    start_as "$user" "/tmp/viewer-$user.log" "${root}bin/ScanLogViewer"
    viewer=$pid
    viewer_runner=$runner
    waitfor "$user's login dialog" shown dialog "$viewer" "/tmp/viewer-$user.log" "登录"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 20 admin
    xdotool key Tab
    xdotool type --delay 20 8526
    xdotool key Return
    waitfor "$user's log window" shown log_window "$viewer" "/tmp/viewer-$user.log" "泰岚扫描日志"
    kill -0 "$studio" || fail "$user's ScanStudio ended: $(cat "/tmp/scanstudio-$user.log")"
    pass "$user: ScanStudio up, ScanLogViewer logged in"
    kill "$studio" "$viewer"
    wait "$studio_runner" "$viewer_runner" || true
done
echo "all passed"
