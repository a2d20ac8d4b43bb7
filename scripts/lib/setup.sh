# Set-up shared by scripts/run, scripts/test and scripts/bench: installs what
# is missing on a Debian machine, then gives a private Wine prefix and a
# private X display unless the caller already set WINEPREFIX / DISPLAY.
# Sourced, not run.

TOBRIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TOBRIN_BUILD=${TOBRIN_BUILD:-$TOBRIN_ROOT/build}

tobrin_log() { printf '== %s\n' "$*" >&2; }

# Debian packages the builds and tests need, by the command or file that shows
# each is there.
tobrin_install_missing() {
    local need=()
    command -v cmake >/dev/null || need+=(cmake)
    command -v g++ >/dev/null || need+=(g++)
    command -v make >/dev/null || need+=(make)
    command -v clang++ >/dev/null || need+=(clang)
    [ -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a ] ||
        [ -n "$(ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
        need+=(libclang-rt-dev)
    [ -e /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
    [ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
    [ -e /usr/include/png.h ] || need+=(libpng-dev)
    command -v i686-w64-mingw32-g++-posix >/dev/null ||
        need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev)
    command -v Xvfb >/dev/null || need+=(xvfb)
    command -v xwd >/dev/null || need+=(x11-apps)
    command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick || need+=(imagemagick)
    # flashfs report's tests drive a real browser.
    command -v chromium >/dev/null || need+=(chromium)
    command -v chromedriver >/dev/null || need+=(chromium-driver)
    /usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
    local wine32=yes
    dpkg -s wine32:i386 >/dev/null 2>&1 || wine32=no
    command -v wine >/dev/null || wine32=no
    if [ "$wine32" = no ]; then
        need+=(wine wine32:i386)
    fi
    [ ${#need[@]} -eq 0 ] && return 0
    if [ "$(id -u)" != 0 ]; then
        tobrin_log "missing packages: ${need[*]} (run as root, or install them)"
        return 1
    fi
    tobrin_log "installing: ${need[*]}"
    if [[ " ${need[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
}

# The Japanese locale and font, so the texts show as Japanese (not needed by
# the tests, which compare bytes).
tobrin_install_japanese() {
    local need=()
    locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$' || need+=(locales)
    [ -n "$(ls /usr/share/fonts/opentype/ipafont-gothic 2>/dev/null)" ] || need+=(fonts-ipafont-gothic)
    if [ ${#need[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
    fi
    if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$' && [ "$(id -u)" = 0 ]; then
        sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen 2>/dev/null
        grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
        locale-gen >/dev/null
    fi
}

# A private X server unless DISPLAY is set. Stopped when the script exits.
tobrin_start_display() {
    [ -n "${DISPLAY:-}" ] && return 0
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    TOBRIN_XVFB_PID=$!
    local k
    for k in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    tobrin_log "private display $DISPLAY"
}

# A private 32-bit Wine prefix unless WINEPREFIX is set, and one wineserver
# kept alive for the whole run so each program starts quickly.
tobrin_start_wine() {
    export WINEARCH=win32
    export WINEDEBUG=${WINEDEBUG:--all}
    # No Mono or Gecko installer dialogs in a fresh prefix.
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
    export WINEPREFIX=${WINEPREFIX:-$TOBRIN_BUILD/wineprefix}
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        tobrin_log "making the Wine prefix $WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        # With no window manager on the display, Wine waits 2 s for every
        # destroyed top-level window it manages; let X leave them unmanaged.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        wineserver -w
    fi
    # A server already kept alive for this prefix serves as well.
    wineserver -p 2>/dev/null || true
    # Start Wine's own services now, with their output going nowhere: started
    # by the first test instead, they would hold its output pipe open and
    # CTest would wait for them.
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
    TOBRIN_WINE_STARTED=yes
}

tobrin_cleanup() {
    if [ "${TOBRIN_WINE_STARTED:-}" = yes ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "${TOBRIN_XVFB_PID:-}" ]; then
        kill "$TOBRIN_XVFB_PID" 2>/dev/null || true
    fi
}

# Configure and build one tree: tobrin_build_tree NAME [cmake options...]
tobrin_build_tree() {
    local name=$1
    shift
    local dir=$TOBRIN_BUILD/$name
    tobrin_log "building $name"
    cmake -S "$TOBRIN_ROOT" -B "$dir" "$@" >"$TOBRIN_BUILD/$name.configure.log" 2>&1 ||
        { cat "$TOBRIN_BUILD/$name.configure.log" >&2; return 1; }
    cmake --build "$dir" -j "$(nproc)" >"$TOBRIN_BUILD/$name.build.log" 2>&1 ||
        { tail -n 60 "$TOBRIN_BUILD/$name.build.log" >&2; return 1; }
}

tobrin_build_windows() {
    tobrin_build_tree win -DCMAKE_TOOLCHAIN_FILE="$TOBRIN_ROOT/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
}
