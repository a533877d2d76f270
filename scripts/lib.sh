# Shared helpers of the scripts: installing what is missing, and the build.
# Sourced, not run.

ZARP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The thirty slide names in the show's order ("a.jpg" to "zd.jpg"): the
# list that the program's units and the build read too.
mapfile -t SLIDE_NAMES <"$ZARP_ROOT/src/zarp/SlideCatalogue.txt"

# Writes the Linux program's settings file under a config folder (what
# $XDG_CONFIG_HOME names): the two values of the key Software\zarp, in the
# ini text that posix/SettingsFile reads and writes.
write_settings() {  # config-folder delay scaling
    mkdir -p "$1/zarp"
    printf '[Software\\zarp]\ndelay=dword:%d\nscaling=dword:%d\n' "$2" "$3" >"$1/zarp/settings.ini"
}

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# The folder where the scripts keep what they make once, across clones:
# $ZARP_CACHE, or zarp in the user's cache folder.
zarp_cache() {
    echo "${ZARP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarp}"
}

# Installs the Debian packages among "$@" that are not installed yet.
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    if [ -z "${ZARP_APT_UPDATED:-}" ]; then
        as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
        export ZARP_APT_UPDATED=1
    fi
    # Waits for another apt-get or dpkg that holds the lock instead of failing.
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
}

# What the native Linux build and its tests need; GTK for the folder chooser
# that FLTK loads at run time, as a desktop has it.
NATIVE_PACKAGES=(build-essential cmake ninja-build pkg-config libjpeg62-turbo-dev zlib1g-dev libgtest-dev libxext-dev
                 libfltk1.3-dev libx11-dev libxfixes-dev libxrandr-dev libxinerama-dev fonts-dejavu-core xvfb
                 xdotool x11-utils imagemagick libjpeg-turbo-progs libgtk-3-0)
# What the tests need besides: Xorg with its dummy driver (two monitors),
# and the real screen-saver host.
HOST_TEST_PACKAGES=(xserver-xorg-core xserver-xorg-video-dummy xscreensaver procps xsecurelock)
# What the package's tests need besides: Debian's package checker, and
# mate-screensaver with a session bus and dconf for its settings.
PACKAGE_TEST_PACKAGES=(lintian desktop-file-utils mate-screensaver dbus-x11 libglib2.0-bin dconf-gsettings-backend)
# What the tests under Wine need: Wine with its own fonts (which the tests'
# prefix holds), Xvfb and xdotool, and Xorg with its dummy driver and
# xrandr for two monitors.
WINE_TEST_PACKAGES=(wine wine64 fonts-wine xvfb xdotool imagemagick libjpeg-turbo-progs libx11-6 libxfixes3 python3
                    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)

# Configures and builds the folder; $ZARP_BUILD_TARGETS (space-separated)
# narrows the build to those targets, everything by default.
native_build() {
    local dir=$1; shift
    cmake -S "$ZARP_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARP_X11=ON "$@" >/dev/null
    local targets=()
    for target in ${ZARP_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# The one time stamp of every released file: $SOURCE_DATE_EPOCH when set,
# else the commit's time, so that a build is the same file whenever it is
# made. Exported for the tools that read it (CPack, the zip writer).
export_source_date_epoch() {
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$ZARP_ROOT" log -1 --format=%ct 2>/dev/null) ||
            { echo "not a git checkout: set SOURCE_DATE_EPOCH to the sources' time" >&2; return 1; }
    fi
    export SOURCE_DATE_EPOCH
}

# The version set in the top CMakeLists.txt.
project_version() {
    sed -n 's/^project(zarp VERSION \([0-9.]*\).*/\1/p' "$ZARP_ROOT/CMakeLists.txt"
}

# A stage's own checks: pass and fail count and say what was found; check
# runs a command and passes when it succeeds. The stage ends with
# checks_summary, whose line the test command counts.
passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
checks_summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
