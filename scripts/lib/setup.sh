# Set-up shared by scripts/run, scripts/test, scripts/bench and scripts/fuzz:
# installs what is missing on a Debian machine, then gives a private Wine
# prefix and a private X display unless the caller already set WINEPREFIX /
# DISPLAY. Sourced, not run.

TOBRIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TOBRIN_BUILD=${TOBRIN_BUILD:-$TOBRIN_ROOT/build}
# What this script started, for tobrin_cleanup; never taken from outside.
TOBRIN_WINESERVER_STARTED=
TOBRIN_XVFB_PID=

tobrin_log() { printf '== %s\n' "$*" >&2; }

# The comment block at the top of the script, after its #! line: its usage.
tobrin_usage() { awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$0"; }

# A one-line error about the command line, then exit 2.
tobrin_usage_error() {
    printf 'scripts/%s: %s (see --help)\n' "$(basename "$0")" "$*" >&2
    exit 2
}

# apt-get install, after fetching the package lists, which a fresh machine lacks.
tobrin_apt_install() {
    tobrin_log "installing: $*"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@" >/dev/null
}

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
    # flashfs's JSON values; header only, for the host and the Windows build.
    [ -e /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
    # The man page test renders docs/flashfs.1; the package test builds and
    # installs a .deb (dpkg-shlibdeps for its dependencies) and holds it to
    # lintian.
    command -v man >/dev/null || need+=(man-db)
    command -v groff >/dev/null || need+=(groff-base)
    command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
    command -v lintian >/dev/null || need+=(lintian)
    command -v i686-w64-mingw32-g++-posix >/dev/null ||
        need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev)
    command -v Xvfb >/dev/null || need+=(xvfb)
    # flashfs image's map is checked with ddrescuelog; its Ctrl+C test runs Wine in a pty.
    command -v ddrescuelog >/dev/null || need+=(gddrescue)
    command -v script >/dev/null || need+=(bsdutils)
    # scripts/bench takes scan's peak resident size from GNU time.
    [ -x /usr/bin/time ] || need+=(time)
    # flashfs.exe's console tests run wine cmd inside tmux.
    command -v tmux >/dev/null || need+=(tmux)
    command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick || need+=(imagemagick)
    # flashfs report's tests drive a real browser.
    command -v chromium >/dev/null || need+=(chromium)
    command -v chromedriver >/dev/null || need+=(chromium-driver)
    /usr/bin/python3 -c 'import selenium' 2>/dev/null || need+=(python3-selenium)
    # The report's script is checked as JavaScript.
    command -v node >/dev/null || need+=(nodejs)
    # docs/flashfs.ksy's test: npm for its compiler (tobrin_install_ksc), the
    # Python runtime and YAML reader it parses and loads the format with.
    command -v npm >/dev/null || need+=(npm)
    /usr/bin/python3 -c 'import kaitaistruct' 2>/dev/null || need+=(python3-kaitaistruct)
    /usr/bin/python3 -c 'import yaml' 2>/dev/null || need+=(python3-yaml)
    # flashfs catalog: SQLite, its shell for the tests, libcrypto for SHA-256;
    # npm fetches DuckDB, which reads the catalogue's export in a test.
    [ -e /usr/include/sqlite3.h ] || need+=(libsqlite3-dev)
    command -v sqlite3 >/dev/null || need+=(sqlite3)
    [ -e /usr/include/openssl/evp.h ] || need+=(libssl-dev)
    /usr/bin/python3 -c 'import PIL' 2>/dev/null || need+=(python3-pil)
    local wine32=yes
    dpkg -s wine32:i386 >/dev/null 2>&1 || wine32=no
    command -v wine >/dev/null || wine32=no
    if [ "$wine32" = no ]; then
        need+=(wine wine32:i386)
    fi
    [ ${#need[@]} -eq 0 ] && { tobrin_install_ksc; tobrin_install_duckdb; return; }
    if [ "$(id -u)" != 0 ]; then
        tobrin_log "missing packages: ${need[*]} (run as root, or install them)"
        return 1
    fi
    if [[ " ${need[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    tobrin_apt_install "${need[@]}" && tobrin_install_ksc
    tobrin_install_duckdb
}
# DuckDB for the catalogue's export test: from the npm registry (Debian has
# none), into the build tree, never the repository. @duckdb/node-api pulls in
# @duckdb/node-bindings-linux-x64, which holds the library itself.
TOBRIN_DUCKDB_VERSION=2.0.0-r.1
tobrin_install_duckdb() {
    local dir=$TOBRIN_BUILD/duckdb
    [ -e "$dir/node_modules/@duckdb/node-api/package.json" ] && return 0
    command -v npm >/dev/null || { tobrin_log "npm missing: the catalogue's export is not read by DuckDB"; return 0; }
    tobrin_log "installing @duckdb/node-api $TOBRIN_DUCKDB_VERSION into $dir"
    mkdir -p "$dir"
    npm install --prefix "$dir" --no-audit --no-fund --silent "@duckdb/node-api@$TOBRIN_DUCKDB_VERSION" >/dev/null ||
        tobrin_log "npm install @duckdb/node-api failed: the catalogue's export is not read by DuckDB"
}

# The Kaitai Struct compiler's JavaScript build (Debian has no compiler),
# into the build folder where the host trees' flashfs_ksy test looks for it.
# 0.10.0: the Python it writes for 0.11 demands runtime 0.11, and Debian's
# python3-kaitaistruct is 0.10; 0.10's asks for 0.9 or later.
TOBRIN_KSC_VERSION=0.10.0
tobrin_install_ksc() {
    local dir=$TOBRIN_BUILD/kaitai
    local package=$dir/node_modules/kaitai-struct-compiler/package.json
    grep -qs "\"version\": \"$TOBRIN_KSC_VERSION\"" "$package" && return 0
    tobrin_log "installing kaitai-struct-compiler@$TOBRIN_KSC_VERSION into $dir"
    mkdir -p "$dir"
    npm install --prefix "$dir" --save-exact --no-audit --no-fund --loglevel=error \
        "kaitai-struct-compiler@$TOBRIN_KSC_VERSION" >/dev/null
}

# The Japanese locale and font, so the texts show as Japanese (not needed by
# the tests, which compare bytes).
tobrin_install_japanese() {
    local need=()
    command -v locale-gen >/dev/null || need+=(locales)
    [ -n "$(ls /usr/share/fonts/opentype/ipafont-gothic 2>/dev/null)" ] || need+=(fonts-ipafont-gothic)
    if [ ${#need[@]} -gt 0 ] && [ "$(id -u)" = 0 ]; then
        tobrin_apt_install "${need[@]}"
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
    # wineserver -p exits 2 when a server is already running for the prefix
    # (another run's, or the user's own); it serves as well, and is not ours
    # to end.
    local rc=0
    wineserver -p 2>/dev/null || rc=$?
    case $rc in
        0) TOBRIN_WINESERVER_STARTED=yes ;;
        2) tobrin_log "using the wineserver already running for $WINEPREFIX" ;;
        *) tobrin_log "wineserver -p failed (exit $rc)"; return 1 ;;
    esac
    # Start Wine's own services now, with their output going nowhere: started
    # by the first test instead, they would hold its output pipe open and
    # CTest would wait for them.
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
    tobrin_start_desktop
}

# The explorer process whose desktop the prefix's windows live on, if any.
tobrin_desktop_pid() {
    local p
    for p in $(pgrep -f 'explorer.exe /desktop' 2>/dev/null); do
        if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            echo "$p"
            return 0
        fi
    done
    return 1
}

# Wine's desktop, with its output going nowhere. Otherwise the first
# program with a window starts it, handing it its standard error, and as the
# desktop lives while any program of the prefix runs, CTest waited for that
# test until the others were done (a test of 2 s took as long as the soak).
tobrin_start_desktop() {
    tobrin_desktop_pid >/dev/null && return 0
    wine explorer.exe /desktop </dev/null >/dev/null 2>&1 &
    local k
    for k in $(seq 100); do
        tobrin_desktop_pid >/dev/null && return 0
        sleep 0.1
    done
    tobrin_log "Wine's desktop did not start"
}

# Ends only what this script started: its wineserver and its X server.
tobrin_cleanup() {
    if [ "${TOBRIN_WINESERVER_STARTED:-}" = yes ]; then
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
