# Shared helpers of the scripts: installing what is missing, and the build.
# Sourced, not run.

ZARP_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The files of the install folder, which the installer copies and every
# demo set holds: the thirty slides in the show's order ("a.jpg" to
# "zd.jpg"), then the preview bitmap ("cpl.bmp"). The list that the
# program's units and the build read too.
mapfile -t INSTALL_FOLDER_FILES <"$ZARP_ROOT/src/zarp/InstallFolder.txt"
SLIDE_NAMES=("${INSTALL_FOLDER_FILES[@]:0:${#INSTALL_FOLDER_FILES[@]}-1}")

# Writes the Linux program's settings file under a config folder (what
# $XDG_CONFIG_HOME names): the two numbers of the key Software\zarp and,
# when one is given, the pictures' folder ("" for none), and the monitors
# value (1: the show on every monitor), in the ini text that
# posix/SettingsFile reads and writes.
write_settings() {  # config-folder delay scaling [pictures-folder] [monitors]
    mkdir -p "$1/zarp"
    printf '[Software\\zarp]\ndelay=dword:%d\nscaling=dword:%d\n' "$2" "$3" >"$1/zarp/settings.ini"
    if [ -n "${4:-}" ]; then printf 'folder=sz:%s\n' "$4" >>"$1/zarp/settings.ini"; fi
    if [ -n "${5:-}" ]; then printf 'monitors=dword:%d\n' "$5" >>"$1/zarp/settings.ini"; fi
}

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# The folder where the scripts keep what they make once, across clones:
# $ZARP_CACHE, or zarp in the user's cache folder. The Python tests and
# benchmarks ask this function (tests/wine/scriptlib.py).
zarp_cache() {
    echo "${ZARP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarp}"
}

# The project's compiles go through ccache (one of NATIVE_PACKAGES), its
# cache in the folder above: a run compiles again only what changed since
# the last run on this machine, whatever folder it was cloned into, since
# the builds map their folders' paths out of what they compile
# (cmake/Reproducible.cmake). CCACHE_DISABLE=1 compiles everything afresh.
export CCACHE_DIR=${CCACHE_DIR:-$(zarp_cache)/ccache} CCACHE_BASEDIR=$ZARP_ROOT CCACHE_NOHASHDIR=1
compiler_cache_options() {
    if command -v ccache >/dev/null; then
        echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    fi
}

# The Xorg dummy-driver configuration (tests/xorg-dummy.conf) with each X
# screen WIDTH x HEIGHT pixels, on standard output: its template's one
# filler, for the scripts and for the tests, which ask it through bash.
xorg_dummy_config() {  # width height
    if ! [[ $1 =~ ^[1-9][0-9]*$ && $2 =~ ^[1-9][0-9]*$ ]]; then
        echo "xorg_dummy_config: a width and a height in pixels" >&2
        return 2
    fi
    sed "s/@WIDTH@/$1/g; s/@HEIGHT@/$2/g" "$ZARP_ROOT/tests/xorg-dummy.conf"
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
# that FLTK loads at run time, as a desktop has it; FUSE for a pictures'
# folder that stops answering.
NATIVE_PACKAGES=(build-essential cmake ninja-build pkg-config libjpeg62-turbo-dev libpng-dev zlib1g-dev libgtest-dev libxext-dev
                 libheif-dev libwebp-dev libgif-dev libtiff-dev liblcms2-dev libheif-examples webp liblcms2-utils libtiff-tools ccache
                 libfltk1.3-dev libx11-dev libxfixes-dev libxrandr-dev libxinerama-dev fonts-dejavu-core xvfb
                 xdotool x11-utils imagemagick libjpeg-turbo-progs libgtk-3-0 libfuse3-dev fuse3)
# What the tests need besides: Xorg with its dummy driver (two monitors),
# and the real screen-saver host.
HOST_TEST_PACKAGES=(xserver-xorg-core xserver-xorg-video-dummy xscreensaver procps xsecurelock)
# What the package's tests need besides: Debian's package checker, and
# mate-screensaver with a session bus and dconf for its settings.
PACKAGE_TEST_PACKAGES=(lintian desktop-file-utils mate-screensaver dbus-x11 libglib2.0-bin dconf-gsettings-backend)
# What the tests under Wine need: Wine with its own fonts (which the tests'
# prefix holds), Xvfb and xdotool, and Xorg with its dummy driver and
# xrandr for two monitors. Wine's 32-bit loader comes apart, from
# ensure_wine_packages.
WINE_TEST_PACKAGES=(wine wine64 fonts-wine xvfb xdotool imagemagick libjpeg-turbo-progs libx11-6 libxfixes3 python3
                    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)
# What the Windows cross builds need besides the native build's packages:
# the mingw-w64 compilers, nasm for libjpeg-turbo's and dav1d's assembly,
# meson for dav1d's build, and dpkg-dev for fetching Debian's source
# packages.
WINDOWS_BUILD_PACKAGES=(mingw-w64 nasm meson dpkg-dev)
# clang with its sanitizer and fuzzer run-times.
CLANG_PACKAGES=(clang libclang-rt-14-dev llvm)

# Whether this machine runs 32-bit x86 programs, as Wine's 32-bit loader
# is one; when it does not, prints why.
runs_32bit_programs() {
    python3 "$ZARP_ROOT/tests/wine/i386.py"
}

# Wine and what its tests need; where this machine runs 32-bit programs,
# Wine's 32-bit loader too (wine32:i386, for which Debian's i386
# architecture is added). Where it does not, wine32 stays uninstalled:
# Debian's wine would then start every program, 64-bit ones too, through
# that loader and fail.
ensure_wine_packages() {
    ensure_packages "${WINE_TEST_PACKAGES[@]}"
    runs_32bit_programs >/dev/null || return 0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
        unset ZARP_APT_UPDATED
    fi
    ensure_packages wine32:i386
}

# Everything that any stage of the test command needs, installed before its
# first compile: an install can upgrade the compiler or the C library's
# headers (wine32:i386 needs libc6:i386, and so libc6, at the version the
# registry has now), and a run must build every object with one toolchain.
ensure_test_packages() {
    ensure_packages "${NATIVE_PACKAGES[@]}" "${HOST_TEST_PACKAGES[@]}" "${PACKAGE_TEST_PACKAGES[@]}" \
        "${WINDOWS_BUILD_PACKAGES[@]}" "${CLANG_PACKAGES[@]}"
    ensure_wine_packages
}

# The installed packages with their versions, one "name:architecture
# version" a line, in C order: what this machine compiles with.
installed_packages() {
    dpkg-query -W -f='${db:Status-Abbrev}${Package}:${Architecture} ${Version}\n' | sed -n 's/^ii *//p' | LC_ALL=C sort
}

# Notes the installed packages in a new build folder, before its first
# compile, so that what its objects were made with can be told later; a
# folder configured before has its note, or none.
note_first_compile() {  # build-folder
    [ -f "$1/CMakeCache.txt" ] && return 0
    mkdir -p "$1"
    installed_packages >"$1/packages-at-first-compile.txt"
}

# Says, one line each, which packages differ from a note made by
# installed_packages: "libc6-dev:amd64 2.36-9+deb12u14 -> 2.36-9+deb12u15",
# "wine32:i386 8.0~repack-4 (installed since)", "... (removed since)".
# Succeeds when none does.
packages_changed_since() {  # note
    [ -f "$1" ] || { echo "  (no note of the packages: $1 is missing)"; return 1; }
    LC_ALL=C join -a 1 -a 2 -e - -o 0,1.2,2.2 "$1" <(installed_packages) | awk '
        $2 == $3 { next }
        { changed = 1 }
        $2 == "-" { print "  " $1 " " $3 " (installed since)"; next }
        $3 == "-" { print "  " $1 " " $2 " (removed since)"; next }
        { print "  " $1 " " $2 " -> " $3 }
        END { exit changed }'
}

# Configures and builds the folder; $ZARP_BUILD_TARGETS (space-separated)
# narrows the build to those targets, everything by default.
native_build() {
    local dir=$1; shift
    note_first_compile "$dir"
    # shellcheck disable=SC2046
    cmake -S "$ZARP_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARP_X11=ON $(compiler_cache_options) \
          "$@" >/dev/null
    local targets=()
    for target in ${ZARP_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
    cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# Configures a build folder of the headless suites and the Linux program
# compiled by clang with the given sanitizer flags (the X11 tests and
# dist/linux left out: the end-to-end tests of the plain build run its
# program), and builds it; $ZARP_BUILD_TARGETS narrows the build as in
# native_build.
sanitizer_build() {  # build-folder flags
    local dir=$1 flags=$2 targets=()
    # shellcheck disable=SC2046
    cmake -S "$ZARP_ROOT" -B "$dir" -G Ninja $(compiler_cache_options) -DZARP_X11=ON -DZARP_X11_TESTS=OFF -DZARP_X11_DIST=OFF -DZARP_HARDENING=OFF \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
          -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
          -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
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
