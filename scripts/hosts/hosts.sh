# Real screen-saver hosts for tests: a private X server, an unprivileged
# user, the XScreenSaver daemon run by that user with a given programs list
# and environment, and the exit status of every process that the daemon's
# tree ran. Sourced, not run; needs root (the daemon refuses to run hacks
# as root, so it runs as the user). Each function returns non-zero on
# failure; every waiting one gives up after $HOSTS_PATIENCE seconds.
#
#   hosts_begin                  a work folder ($HOSTS_WORK) for logs and statuses
#   hosts_start_xvfb [WxHxD]     Xvfb on a free display: $HOSTS_DISPLAY
#   hosts_start_xorg LAYOUT WIDTH HEIGHT
#                                Xorg with the dummy driver (tests/xorg-dummy.conf)
#                                on a free display: the layout "one" or "two",
#                                each X screen WIDTH x HEIGHT
#   hosts_user [NAME]            the user, made if missing: $HOSTS_USER, $HOSTS_HOME
#   hosts_as_user CMD...         CMD as the user, with HOME, DISPLAY and $HOSTS_ENV
#   hosts_settings DELAY SCALING [FOLDER]
#                                the user's settings file of zarp
#   hosts_start_xscreensaver ENTRY...
#                                writes the user's ~/.xscreensaver with the
#                                entries as its programs list (each as written
#                                in that file, e.g. '"zarp" /path/zarp.scr /s'),
#                                the first one selected, and starts the daemon
#   hosts_recorded COMMAND       COMMAND as a programs entry whose exit status is
#                                recorded even where the host waits for it itself
#                                (xscreensaver-settings' preview): a small
#                                go-between passes the host's signals on to it
#   hosts_go_between NAME COMMAND   the same go-between as a program file NAME
#                                in the folder $HOSTS_WORK/hacks (for a host that
#                                runs only programs of its own folder)
#   hosts_installed ROOT [FOLDER]   what runs as the user from now on sees a
#                                package unpacked in ROOT as installed: ROOT's
#                                usr/share laid over /usr/share and its hack
#                                folder over /usr/libexec/xscreensaver (FOLDER,
#                                e.g. $HOSTS_WORK/hacks, over that), read-only,
#                                in a private mount namespace: nothing changes
#                                for anything else on the machine
#   hosts_start_mate THEME       a session bus for what runs as the user, and
#                                mate-screensaver on it, set to show the one
#                                theme (e.g. screensavers-zarp), never to lock
#   hosts_mate_command ARG...    mate-screensaver-command as the user
#   hosts_xscreensaver_command ARG...   xscreensaver-command as the user
#   hosts_wait_for NAME [NOT-PIDS]      the pid of a process of the user running
#                                the program file NAME (its first 15 characters)
#                                not among NOT-PIDS
#   hosts_wait_gone PID          until the process has ended
#   hosts_status PID             "exit N" or "signal N" once it has ended
#   hosts_statuses NAME          every ended process of that name, "PID STATUS" a line
#   hosts_window_of PID          the window a hack runs in ($XSCREENSAVER_WINDOW)
#   hosts_pixel WINDOW X Y       that pixel as RRGGBB (hex)
#   hosts_near RRGGBB RRGGBB     whether the colours are within 12 in each
#                                channel (pictures that went through JPEG)
#   hosts_shows WINDOW X Y RRGGBB   waits until the window shows about that
#                                colour at the point
#   hosts_end                    ends everything started here
#
# $HOSTS_ENV (an array of NAME=value) is added to the environment of what
# runs as the user, the daemon included: a test can point XDG_DATA_HOME or
# PATH at an unpacked package.

# How many seconds a server or a window may take to come: a bound, not a
# pause.
HOSTS_PATIENCE=${HOSTS_PATIENCE:-60}
HOSTS_ENV=(${HOSTS_ENV[@]+"${HOSTS_ENV[@]}"})
HOSTS_PIDS=()
HOSTS_WRAP=()  # what the user's commands run inside (hosts_installed)
HOSTS_BUS=     # the user's session bus (hosts_start_mate)

hosts_begin() {
    HOSTS_WORK=$(mktemp -d /tmp/zarp-hosts.XXXXXX)
    chmod 755 "$HOSTS_WORK"
    cc -O2 -o "$HOSTS_WORK/reaper" "$(dirname "${BASH_SOURCE[0]}")/reaper.c"
    cc -O2 -o "$HOSTS_WORK/pixel" "$(dirname "${BASH_SOURCE[0]}")/pixel.c" -lX11
    : > "$HOSTS_WORK/statuses"
    chmod 666 "$HOSTS_WORK/statuses"  # written by go-betweens that run as the user
}

# Starts an X server given as a command (without -displayfd) and waits for
# its display number.
hosts_start_server() {
    local fifo="$HOSTS_WORK/displayfd.$$"
    mkfifo "$fifo"
    "$@" -displayfd 3 3>"$fifo" >>"$HOSTS_WORK/server.log" 2>&1 &
    HOSTS_SERVER_PID=$!
    HOSTS_PIDS+=("$HOSTS_SERVER_PID")
    local number
    read -r -t "$HOSTS_PATIENCE" number <"$fifo" || true
    rm -f "$fifo"
    [ -n "$number" ] || { echo "hosts: the X server did not start" >&2; cat "$HOSTS_WORK/server.log" >&2; return 1; }
    HOSTS_DISPLAY=":$number"
}

hosts_start_xvfb() {
    hosts_start_server Xvfb -screen 0 "${1:-800x600x24}" -nolisten tcp
}

hosts_start_xorg() {
    local config="$HOSTS_WORK/xorg-$1-$2x$3.conf"
    xorg_dummy_config "$2" "$3" >"$config" || return
    hosts_start_server /usr/lib/xorg/Xorg -config "$config" -layout "$1" -noreset -nolisten tcp -novtswitch \
        -sharevts -logfile "$HOSTS_WORK/xorg.log"
}

hosts_user() {
    HOSTS_USER=${1:-zarp-host}
    id -u "$HOSTS_USER" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$HOSTS_USER"
    HOSTS_HOME=$(getent passwd "$HOSTS_USER" | cut -d: -f6)
}

# The words that run a command as the user: $HOSTS_AS_USER.
hosts_user_words() {
    HOSTS_AS_USER=(${HOSTS_WRAP[@]+"${HOSTS_WRAP[@]}"} setpriv --reuid="$HOSTS_USER" --regid="$HOSTS_USER" --init-groups
        env -i HOME="$HOSTS_HOME" USER="$HOSTS_USER" LOGNAME="$HOSTS_USER" PATH=/usr/local/bin:/usr/bin:/bin
        DISPLAY="$HOSTS_DISPLAY" ${HOSTS_BUS:+DBUS_SESSION_BUS_ADDRESS="$HOSTS_BUS"} ${HOSTS_ENV[@]+"${HOSTS_ENV[@]}"})
}

hosts_as_user() {
    hosts_user_words
    "${HOSTS_AS_USER[@]}" "$@"
}

# The user's settings file, written as the user by lib.sh's write_settings.
hosts_settings() {  # delay scaling [pictures-folder]
    hosts_as_user bash -c "$(declare -f write_settings)"'; write_settings "$HOME/.config" "$@"' bash "$@"
}

hosts_installed() {
    local root=$1 top=${2:+$2:} share hacks
    share="$root/usr/share:/usr/share"
    hacks="$top$root/usr/libexec/xscreensaver:/usr/libexec/xscreensaver"
    HOSTS_WRAP=(unshare --mount sh -c "mount -t overlay zarp -o lowerdir=$share /usr/share &&
        mount -t overlay zarp -o lowerdir=$hacks /usr/libexec/xscreensaver && exec \"\$@\"" sh)
}

hosts_start_xscreensaver() {
    {
        echo "timeout: 0:30:00"
        echo "cycle: 0:00:00"
        echo "lock: False"
        echo "fade: False"
        echo "unfade: False"
        echo "splash: False"
        echo "dpmsEnabled: False"
        echo "mode: one"
        echo "selected: 0"
        echo "verbose: True"
        printf 'programs: \\\n'
        local entry
        for entry in "$@"; do printf '  %s \\n\\\n' "$entry"; done
        echo
    } > "$HOSTS_HOME/.xscreensaver"
    chown "$HOSTS_USER:" "$HOSTS_HOME/.xscreensaver"
    # The reaper is the daemon's parent: every hack that the daemon's tree
    # leaves behind, killed or not, ends up reaped there with its status.
    # A daemon has now and then stopped for good before its first request to
    # the X server, on an idle machine too: one that has not answered in
    # 20 s is ended and started again, three times at most.
    hosts_user_words
    local try reaper waited
    for try in 1 2 3; do
        "$HOSTS_WORK/reaper" "$HOSTS_WORK/statuses" "${HOSTS_AS_USER[@]}" \
            xscreensaver -no-splash -verbose >>"$HOSTS_WORK/xscreensaver.log" 2>&1 &
        reaper=$!
        HOSTS_PIDS+=("$reaper")
        waited=0
        until hosts_xscreensaver_command -time >/dev/null 2>&1; do
            sleep 0.2
            waited=$((waited + 1))
            [ "$waited" -lt 100 ] || break
        done
        [ "$waited" -lt 100 ] && return 0
        echo "hosts: the daemon did not answer in 20 s (try $try); its log:" >&2
        tail -n 30 "$HOSTS_WORK/xscreensaver.log" >&2
        pkill -KILL -u "$HOSTS_USER" -x xscreensaver 2>/dev/null || true
        kill "$reaper" 2>/dev/null || true
        wait "$reaper" 2>/dev/null || true
    done
    echo "hosts: the daemon did not start" >&2
    return 1
}

hosts_recorded() { echo "$HOSTS_WORK/reaper --forward $HOSTS_WORK/statuses $*"; }

hosts_xscreensaver_command() { hosts_as_user xscreensaver-command "$@"; }

hosts_go_between() {
    local name=$1
    shift
    mkdir -p "$HOSTS_WORK/hacks"
    printf '#!/bin/sh\nexec %s --forward %s %s "$@"\n' "$HOSTS_WORK/reaper" "$HOSTS_WORK/statuses" "$*" \
        >"$HOSTS_WORK/hacks/$name"
    chmod 755 "$HOSTS_WORK/hacks/$name"
}

# mate-screensaver keeps its settings in dconf, which the session bus
# reaches; it runs as the daemon does, under the reaper.
hosts_start_mate() {
    local bus
    bus=$(hosts_as_user dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' ')
    HOSTS_PIDS+=("$(echo "$bus" | cut -d' ' -f2)")
    HOSTS_BUS=${bus%% *}
    hosts_as_user gsettings set org.mate.screensaver mode single
    hosts_as_user gsettings set org.mate.screensaver themes "['$1']"
    hosts_as_user gsettings set org.mate.screensaver lock-enabled false
    hosts_user_words
    "$HOSTS_WORK/reaper" "$HOSTS_WORK/statuses" "${HOSTS_AS_USER[@]}" \
        mate-screensaver --no-daemon --debug >>"$HOSTS_WORK/mate-screensaver.log" 2>&1 &
    HOSTS_PIDS+=($!)
    local waited=0
    until hosts_mate_command --query >/dev/null 2>&1; do
        sleep 0.2
        waited=$((waited + 1))
        [ "$waited" -lt $((HOSTS_PATIENCE * 5)) ] || { echo "hosts: mate-screensaver did not start" >&2; return 1; }
    done
}

hosts_mate_command() { hosts_as_user mate-screensaver-command "$@"; }

hosts_wait_for() {
    local name=$1 not=" ${2:-} " waited=0 pid exe
    while [ "$waited" -lt $((HOSTS_PATIENCE * 10)) ]; do
        for pid in $(pgrep -u "$HOSTS_USER" -x "${name:0:15}"); do
            # A script bears its file name until it runs its program (a
            # go-between): only a program file of that name counts.
            exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
            exe=${exe##*/}
            [ "${exe:0:15}" = "${name:0:15}" ] || continue
            case "$not" in *" $pid "*) ;; *) echo "$pid"; return 0 ;; esac
        done
        sleep 0.1
        waited=$((waited + 1))
    done
    echo "hosts: no process $name appeared" >&2
    return 1
}

hosts_wait_gone() {
    local waited=0
    while kill -0 "$1" 2>/dev/null || ! grep -q "^$1 " "$HOSTS_WORK/statuses"; do
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -lt $((HOSTS_PATIENCE * 10)) ] || { echo "hosts: process $1 did not end" >&2; return 1; }
    done
}

hosts_status() { awk -v pid="$1" '$1 == pid { print $2, $3 }' "$HOSTS_WORK/statuses"; }

hosts_statuses() { awk -v name="${1:0:15}" '$4 == name { print $1, $2, $3 }' "$HOSTS_WORK/statuses"; }

hosts_window_of() {
    tr '\0' '\n' <"/proc/$1/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p'
}

hosts_pixel() {
    DISPLAY=$HOSTS_DISPLAY "$HOSTS_WORK/pixel" "$1" "$2" "$3" 2>/dev/null
}

hosts_near() {
    local a=$1 b=$2 i
    [ ${#a} -eq 6 ] || return 1
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        [ "${d#-}" -le 12 ] || return 1
    done
}

hosts_shows() {
    local window=$1 x=$2 y=$3 colour=$4 waited=0
    until hosts_near "$(hosts_pixel "$window" "$x" "$y")" "$colour"; do
        sleep 0.2
        waited=$((waited + 1))
        [ "$waited" -lt $((HOSTS_PATIENCE * 5)) ] || return 1
    done
}

hosts_end() {
    [ -n "${HOSTS_USER:-}" ] && hosts_xscreensaver_command -exit >/dev/null 2>&1 || true
    local pid
    for pid in ${HOSTS_PIDS[@]+"${HOSTS_PIDS[@]}"}; do kill "$pid" 2>/dev/null || true; done
    for pid in ${HOSTS_PIDS[@]+"${HOSTS_PIDS[@]}"}; do wait "$pid" 2>/dev/null || true; done
    HOSTS_PIDS=()
    HOSTS_BUS=
}
