#!/usr/bin/env bash
# The program as `cmake --install` lays it out, staged into a scratch folder
# and used from there with nothing of the build tree.
#
#   check_install.sh stage    BUILD STAGE
#   check_install.sh starts   BUILD STAGE VERSION
#   check_install.sh metadata BUILD STAGE
#   check_install.sh manpages BUILD STAGE
#   check_install.sh packages BUILD STAGE
#   check_install.sh prefix   BUILD STAGE VERSION
#   check_install.sh paths    BUILD SOURCE
#
# "stage" installs BUILD into STAGE/root with the prefix /usr, as the package
# does, and copies that tree to STAGE/moved, a place it was never configured
# for. The other steps check the staged trees; "packages" and "prefix" make
# installs of their own, "paths" checks the build itself. A step whose tool is missing
# exits 77 (skipped); `scripts/setup.sh tests` installs them all.
set -uo pipefail

readonly SKIPPED=77
step="$1" build="$(realpath -m "$2")" stage="$(realpath -m "$3")"
root="$stage/root"
moved="$stage/moved"

fail() {
    echo "install: FAILED: $*" >&2
    exit 1
}

need() {
    command -v "$1" > /dev/null || {
        echo "install: skipped: $1 is missing ($2; scripts/setup.sh tests installs it)"
        exit "$SKIPPED"
    }
}

stage_install() {
    rm -rf "$stage"
    # A fresh build folder has no scratch folder yet.
    mkdir -p "$(dirname "$stage")"
    DESTDIR="$root" cmake --install "$build" --prefix /usr > "$stage.log" 2>&1 ||
        { cat "$stage.log" >&2; fail "cmake --install"; }
    mkdir -p "$moved" && cp -a "$root/usr/." "$moved/" || fail "copying the staged tree"
    echo "install: staged into $root/usr and copied to $moved"
}

# The installed executable and simulated focuser carry no run-time search path
# into the build tree.
check_no_build_paths() {
    local file
    for file in "$moved"/bin/* "$moved"/lib*/nelvaris/*.so "$moved"/lib/*/nelvaris/*.so; do
        [ -e "$file" ] || continue
        if readelf -d "$file" 2> /dev/null | grep -E 'RPATH|RUNPATH' | grep -qF "$build"; then
            fail "$file searches the build tree for libraries"
        fi
    done
}

# The moved tree's program with a bare environment: no library path, no hint
# of the build tree, scratch settings and simulator files, and the message
# that names the adapter library it loaded.
isolated_program() {
    isolated=(env -i PATH=/usr/bin:/bin HOME="$work/home" QT_QPA_PLATFORM=offscreen
        XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
        ZELCOR_SIM_LOG="$work/calls.log" QT_LOGGING_RULES="nelvaris.adapter.debug=true" "$moved/bin/nelvaris")
}

check_starts() {
    local version="$1"
    need readelf "binutils"
    [ -x "$moved/bin/nelvaris" ] || fail "no bin/nelvaris in the staged tree"
    check_no_build_paths
    work="$(mktemp -d "${TMPDIR:-/tmp}/nelvaris-install.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/home" "$work/runtime" && chmod 700 "$work/runtime"
    cd "$work" || fail "cd $work"
    isolated_program

    local shown
    shown="$("${isolated[@]}" --version 2>&1)" || fail "--version exited with $?: $shown"
    [ "$shown" = "nelvaris $version" ] || fail "--version said '$shown', not 'nelvaris $version'"

    # The window runs until it is closed. Close it with SIGTERM as a session
    # would, once the program handles it: started with SIGTERM ignored, the
    # program is not ended by one that comes before its handler is in place,
    # so SIGTERM is sent again until the program has closed.
    (trap '' TERM && exec "${isolated[@]}" --simulate > "$work/out.log" 2>&1) &
    local pid=$!
    for _ in $(seq 200); do
        grep -q Zelcor_Open "$work/calls.log" 2> /dev/null && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.05
    done
    grep -q Zelcor_Open "$work/calls.log" 2> /dev/null || {
        kill -KILL "$pid" 2> /dev/null
        cat "$work/out.log" >&2
        fail "--simulate never opened the simulated focuser"
    }
    for _ in $(seq 100); do
        kill -TERM "$pid" 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2> /dev/null && fail "--simulate did not close on SIGTERM"
    wait "$pid"
    local status=$?
    cat "$work/out.log"
    [ "$status" -eq 0 ] || fail "--simulate exited with $status after SIGTERM"
    tail -n 1 "$work/calls.log" | grep -q Zelcor_Close || fail "the simulated focuser was not closed last"
    grep -qF "adapter library loaded: \"$moved/lib" "$work/out.log" ||
        fail "the simulated focuser did not come from the moved tree $moved"
    echo "install: the moved tree starts, --version and --simulate"
}

check_metadata() {
    need desktop-file-validate "desktop-file-utils"
    need appstreamcli "appstream"
    local desktop metainfo
    for desktop in "$root"/usr/share/applications/*.desktop; do
        [ -e "$desktop" ] || fail "no .desktop file installed"
        desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
        check_exec_and_icon "$desktop"
    done
    for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
        [ -e "$metainfo" ] || fail "no AppStream metainfo installed"
        appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
    done
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree $root"
    echo "install: the menu entry, its icons and the AppStream metadata are valid"
}

# Every Exec= names an installed program, and the icon is in the hicolor
# theme: scalable, and at each pixel size whose folder it is in.
check_exec_and_icon() {
    local desktop="$1" exec icon png size width height
    while read -r exec; do
        [ -x "$root/usr/bin/$exec" ] || fail "$desktop starts '$exec', which is not installed"
    done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon="$(sed -n 's/^Icon=//p' "$desktop")"
    [ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon.svg"
    local sizes=0
    for png in "$root"/usr/share/icons/hicolor/*x*/apps/"$icon".png; do
        [ -e "$png" ] || fail "no PNG icon $icon.png"
        size="$(basename "$(dirname "$(dirname "$png")")")"
        # The PNG header's width and height, big-endian, at bytes 16 to 23.
        read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
            awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
        [ "${width}x${height}" = "$size" ] || fail "$png is ${width}x${height}, in folder $size"
        sizes=$((sizes + 1))
    done
    [ "$sizes" -ge 4 ] || fail "only $sizes PNG sizes of $icon"
}

check_manpages() {
    need man "man-db"
    local exe name page rendered
    for exe in "$root"/usr/bin/*; do
        name="$(basename "$exe")"
        [ -e "$root/usr/share/man/man1/$name.1.gz" ] || fail "$name has no manual page"
    done
    for page in "$root"/usr/share/man/man*/*; do
        rendered="$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2> "$stage/man.err")" ||
            fail "man -l $page exited with $?"
        [ ! -s "$stage/man.err" ] || { cat "$stage/man.err" >&2; fail "man -l $page warned"; }
        grep -q '^NAME' <<< "$rendered" || fail "$page has no NAME section"
        ! grep -q '@[A-Z_]*@' <<< "$rendered" || fail "$page has a placeholder left"
    done
    echo "install: the manual pages render without warnings"
}

# Each Debian package is made of one install component: the window's holds
# nothing of INDI, the driver's and the Alpaca server's nothing of the
# window, and between them they hold every file that a whole install does.
check_packages() {
    need readelf "binutils"
    local parts="$stage/packages" component file
    rm -rf "$parts"
    for component in nelvaris indi alpaca; do
        DESTDIR="$parts/$component" cmake --install "$build" --prefix /usr --component "$component" \
            > "$parts.log" 2>&1 || { cat "$parts.log" >&2; fail "cmake --install --component $component"; }
    done
    local window="$parts/nelvaris/usr" driver="$parts/indi/usr" server="$parts/alpaca/usr"
    for file in bin/nelvaris share/man/man1/nelvaris.1.gz share/doc/nelvaris/examples/60-nelvaris.rules \
        share/applications/org.nelvaris.nelvaris.desktop; do
        [ -e "$window/$file" ] || fail "the window's package lacks $file"
    done
    for file in bin/indi_nelvaris_focus share/indi/indi_nelvaris_focus.xml share/man/man1/indi_nelvaris_focus.1.gz; do
        [ -e "$driver/$file" ] || fail "the INDI driver's package lacks $file"
        [ ! -e "$window/$file" ] || fail "the window's package has the driver's $file"
    done
    [ ! -e "$driver/bin/nelvaris" ] || fail "the INDI driver's package has the window"
    for file in bin/nelvaris-alpaca share/man/man1/nelvaris-alpaca.1.gz; do
        [ -e "$server/$file" ] || fail "the Alpaca server's package lacks $file"
        [ ! -e "$window/$file" ] || fail "the window's package has the server's $file"
    done
    [ ! -e "$server/bin/nelvaris" ] || fail "the Alpaca server's package has the window"
    grep -q 'TAG+="uaccess"' "$window/share/doc/nelvaris/examples/60-nelvaris.rules" ||
        fail "the example udev rule grants no access"
    while IFS= read -r -d '' file; do
        ! readelf -d "$file" 2> /dev/null | grep -q 'NEEDED.*libindi' || fail "${file#"$window"} needs an INDI library"
    done < <(find "$window" -type f -print0)
    diff <(cd "$root" && find . -type f | sort) \
        <(for component in nelvaris indi alpaca; do (cd "$parts/$component" && find . -type f); done | sort) ||
        fail "the whole install and the packages' files differ (< only installed whole, > only in a package)"
    echo "install: the window's package holds nothing of INDI, the driver's nothing of the window"
}

# An install into a prefix other than /usr, with a blank in its path as in
# "~/My Programs": its menu entry starts the program by its full path, and
# the uninstall command of docs/installing.md removes every file again.
check_prefix() {
    local version="$1"
    need desktop-file-validate "desktop-file-utils"
    local prefix="$stage/user prefix" desktop exec shown
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" > "$stage/prefix.log" 2>&1 ||
        { cat "$stage/prefix.log" >&2; fail "cmake --install --prefix '$prefix'"; }
    desktop="$prefix/share/applications/org.nelvaris.nelvaris.desktop"
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
    exec="$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)"
    [ "$exec" = "\"$prefix/bin/nelvaris\"" ] || fail "Exec=$exec, not the program's full path quoted"
    grep -qxF "Exec=\"$prefix/bin/nelvaris\" --simulate" "$desktop" || fail "the simulate action's Exec is not the full path"
    shown="$(env -i PATH=/nonexistent "$prefix/bin/nelvaris" --version 2>&1)" || fail "the menu entry's program does not start: $shown"
    [ "$shown" = "nelvaris $version" ] || fail "--version said '$shown'"
    (cd "$build" && xargs -d '\n' rm -f -- < install_manifest.txt) || fail "the uninstall command failed"
    local left
    left="$(find "$prefix" -type f)"
    [ -z "$left" ] || fail "the uninstall command left: $left"
    echo "install: a prefix with a blank gets a menu entry by full path, and uninstalls cleanly"
}

# No path of the build machine in the binaries: every compile maps the source
# and build folders to "." (debug information, __FILE__), as Debian's builds do.
check_paths() {
    local source="$1" file missing
    missing="$(grep '"command"' "$build/compile_commands.json" | grep -c -v -- "-ffile-prefix-map=$source=\.")"
    [ "$missing" -eq 0 ] || fail "$missing compile commands do not map $source"
    for file in "$build"/bin/nelvaris "$build"/bin/indi_nelvaris_focus "$build"/bin/*zelcorsim*.so; do
        [ -e "$file" ] || fail "no $file"
        ! grep -qaF "$source" "$file" || fail "$file holds the path $source"
    done
    echo "install: the binaries name no folder of the build machine"
}

case "$step" in
stage) stage_install ;;
starts) check_starts "$4" ;;
metadata) check_metadata ;;
manpages) check_manpages ;;
packages) check_packages ;;
prefix) check_prefix "$4" ;;
paths) check_paths "$3" ;;
*) fail "unknown step '$step'" ;;
esac
