#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program, as a user and an administrator meet it:
# - installed into a temporary prefix (and under DESTDIR), the tree made
#   read-only, started by an unprivileged user with a temporary HOME through
#   the desktop entry's Exec line: the workspace appears under
#   $XDG_DATA_HOME/qorvex (or ~/.local/share/qorvex) with the pristine files,
#   and a second start keeps a changed config.ini and a changed database;
# - a workspace that cannot be made (no HOME, read-only home, full disk, a
#   file in its place): the message, an orderly exit, nothing half-written;
# - the desktop entry and the AppStream data pass their validators;
# - the Debian package: files, dependencies, its licence, its postinst, which
#   registers FreeTDS as "SQL Server" only when that name is free, and its
#   postrm, which removes that entry on purge only when the postinst added it.
# Usage: test_install.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
app_id=io.github.qorvex.Qorvex

work=$(mktemp -d /tmp/qorvex-install.XXXXXX)
chmod 755 "$work"
cleanup() { [ -n "${KEEP:-}" ] && return 0; chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check <description> <command...>
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# The program runs as an unprivileged user; as root that is nobody.
as_user=()
user_group=$(id -un):$(id -gn)
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    user_group=nobody:nogroup
fi

# --- Install: a user's own prefix, and a staged DESTDIR tree. ---
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
DESTDIR=$work/destdir cmake --install "$build" --prefix /usr >/dev/null
chmod -R a-w "$prefix" "$work/destdir"
pristine=$prefix/share/qorvex

exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$app_id.desktop")
check "the desktop entry starts the program by name" test "$exec_line" = qorvex

# new_home <name>: an empty home owned by the user.
new_home() {
    local home=$work/$1
    mkdir -p "$home"
    chown "$user_group" "$home"
    chmod 700 "$home"
    echo "$home"
}

# start <home> <out file> [VAR=value...] -- [wrapper...]: starts the program
# as the menu does (its Exec line found on PATH, in the home folder) in
# --self-test mode; prints the exit status.
start() {
    local home=$1 out=$2; shift 2
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    local status=0
    (cd "$home" 2>/dev/null || cd /; env -i PATH="$prefix/bin:/usr/bin:/bin" QT_QPA_PLATFORM=offscreen \
        "${vars[@]}" "${as_user[@]}" "$@" $exec_line --self-test) >"$out" 2>&1 || status=$?
    echo "$status"
}

as() { "${as_user[@]}" "$@"; }

# --- First and second start, with XDG_DATA_HOME and with its default. ---
for variant in xdg default; do
    home=$(new_home "home-$variant")
    if [ $variant = xdg ]; then
        vars=(HOME="$home" XDG_DATA_HOME="$home/xdg-data")
        ws=$home/xdg-data/qorvex
    else
        vars=(HOME="$home")
        ws=$home/.local/share/qorvex
    fi
    status=$(start "$home" "$work/first-$variant.out" "${vars[@]}")
    check "$variant: first start succeeds" test "$status" = 0
    check "$variant: the self-test worked in the workspace" grep -qxF "self-test: files in $ws" "$work/first-$variant.out"
    check "$variant: the catalogue loaded" grep -q "accessMode=1, sqlServerMode=0, catalogue items=[1-9]" "$work/first-$variant.out"
    check "$variant: config.ini is the pristine one" cmp -s "$pristine/config.ini" "$ws/config.ini"
    check "$variant: the database is the pristine one" cmp -s "$pristine/data/人员信息库.mdb" "$ws/data/人员信息库.mdb"
    check "$variant: every page was copied" diff -r "$pristine/photo" "$ws/photo"
    check "$variant: the files belong to the user" test -z "$(find "$ws" ! -user "${user_group%%:*}")"
    check "$variant: the workspace holds nothing else" \
        test "$(cd "$ws" && find . | sort | grep -v '^./photo/' | tr '\n' ' ')" = ". ./config.ini ./data ./data/人员信息库.mdb ./photo "

    # The user's changes, made as that user, survive the next start.
    as sh -c "printf '\n; changed by the learner\n' >> '$ws/config.ini'"
    as sqlite3 "$ws/data/人员信息库.mdb" "CREATE TABLE 学员笔记 (内容 TEXT); INSERT INTO 学员笔记 VALUES ('mine');"
    cp "$ws/config.ini" "$work/config-$variant.ini"
    status=$(start "$home" "$work/second-$variant.out" "${vars[@]}")
    check "$variant: second start succeeds" test "$status" = 0
    check "$variant: the changed config.ini is kept" cmp -s "$work/config-$variant.ini" "$ws/config.ini"
    check "$variant: the changed database is kept" \
        test "$(sqlite3 "$ws/data/人员信息库.mdb" 'SELECT 内容 FROM 学员笔记')" = mine
done

# The DESTDIR tree finds its own data folder.
home=$(new_home home-destdir)
status=0
(cd "$home"; env -i PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen HOME="$home" "${as_user[@]}" \
    "$work/destdir/usr/bin/qorvex" --self-test) >"$work/destdir.out" 2>&1 || status=$?
check "DESTDIR install: starts with a workspace" test "$status" = 0
check "DESTDIR install: pristine files from its own tree" \
    cmp -s "$work/destdir/usr/share/qorvex/data/人员信息库.mdb" "$home/.local/share/qorvex/data/人员信息库.mdb"

# --- Workspaces that cannot be made. ---
# name | how the home is set up | expected reason in the message
while IFS='|' read -r name setup reason; do
    home=$(new_home "fail-$name")
    vars=(HOME="$home")
    wrapper=()
    case $setup in
    nohome) vars=() ;;
    readonly) chmod 500 "$home" ;;
    # A file size limit stands in for a full disk: writes beyond it fail.
    diskfull) wrapper=(bash -c 'trap "" XFSZ; ulimit -f 64; exec "$@"' limit) ;;
    file) mkdir -p "$home/.local/share"; echo x > "$home/.local/share/qorvex"; chown -R "$user_group" "$home/.local" ;;
    esac
    before=$(cd "$home" && find . -printf '%p %s\n' | sort)
    status=$(start "$home" "$work/fail-$name.out" "${vars[@]}" -- "${wrapper[@]}")
    check "$name: the program ends with a failure status, not a crash" test "$status" -ge 1 -a "$status" -lt 128
    check "$name: the message says why" grep -q "$reason" "$work/fail-$name.out"
    check "$name: the message says the program ends" grep -q "程序现在退出" "$work/fail-$name.out"
    check "$name: the catalogue never opened" bash -c "! grep -q 'self-test:' '$work/fail-$name.out'"
    chmod 700 "$home"
    check "$name: nothing half-written" test "$(cd "$home" && find . -printf '%p %s\n' | sort)" = "$before"
done <<'EOF'
no-home|nohome|没有设置 HOME
read-only-home|readonly|没有写入权限
disk-full|diskfull|磁盘空间不足
file-in-the-way|file|同名的文件
EOF

# --- The desktop entry and the AppStream data. ---
check "desktop-file-validate" desktop-file-validate "$prefix/share/applications/$app_id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
    check "icon ${size}x${size}" bash -c "file '$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png' | grep -q '$size x $size'"
done
check "scalable icon" test -s "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"

# --- The Debian package. ---
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.out" 2>&1) || { cat "$work/cpack.out" >&2; fail "cpack -G DEB"; }
deb=$(ls "$work"/deb/qorvex_*.deb 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
    info=$(dpkg-deb --info "$deb")
    contents=$(dpkg-deb --contents "$deb" | sed -E 's/^([^ ]+ +){5}//')
    depends=$(dpkg-deb --field "$deb" Depends)
    for dep in 'libqt6widgets6 ' 'libsqlite3-0 ' 'libodbc2 ' 'tdsodbc' 'odbcinst' 'fonts-wqy-microhei' 'graphviz' 'libqt6svg6 ' 'qt6-translations-l10n'; do
        check "depends on $dep" grep -q "$dep" <<<"$depends"
    done
    check "package name" test "$(dpkg-deb --field "$deb" Package)" = qorvex
    check "has a postinst" grep -q ' postinst ' <<<"$info"
    check "has a postrm" grep -q ' postrm ' <<<"$info"
    for f in ./usr/bin/qorvex ./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml \
        ./usr/share/icons/hicolor/scalable/apps/$app_id.svg ./usr/share/icons/hicolor/48x48/apps/$app_id.png \
        ./usr/share/qorvex/config.ini ./usr/share/qorvex/data/人员信息库.mdb ./usr/share/qorvex/data/mstest.sql \
        ./usr/share/qorvex/photo/模板.htm ./usr/share/doc/qorvex/copyright; do
        check "package holds $f" grep -qxF "$f" <<<"$contents"
    done
    check "package holds every page" \
        test "$(grep -c '^./usr/share/qorvex/photo/.*\.htm$' <<<"$contents")" = "$(ls "$pristine/photo" | wc -l)"

    # The licence: a machine-readable copyright file naming the GPL.
    dpkg-deb -x "$deb" "$work/unpacked"
    copyright=$work/unpacked/usr/share/doc/qorvex/copyright
    check "copyright file is machine-readable" grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
    check "copyright file names GPL-3.0-or-later" grep -qx 'License: GPL-3.0-or-later' "$copyright"

    # The maintainer scripts against a private driver list and a private
    # root for the postinst's marker (DPKG_ROOT, as dpkg --root sets it):
    # the postinst registers FreeTDS when "SQL Server" is free and leaves a
    # driver of that name alone; the postrm removes the entry on purge only,
    # and only when the postinst added it.
    dpkg-deb -e "$deb" "$work/control"
    check "postrm is executable" test -x "$work/control/postrm"
    check "postrm is sound shell" sh -n "$work/control/postrm"
    check "postinst is sound shell" sh -n "$work/control/postinst"
    odbc=$work/odbc
    root=$work/dpkg-root
    mkdir -p "$odbc" "$root"
    script() { DPKG_ROOT=$root ODBCSYSINI=$odbc ODBCINSTINI=odbcinst.ini sh "$work/control/$1" "$2" >>"$work/scripts.out"; }
    : >"$odbc/odbcinst.ini"
    script postinst configure
    check "postinst registers FreeTDS" grep -q '^Driver=.*libtdsodbc\.so' "$odbc/odbcinst.ini"
    check "postinst names it SQL Server" grep -qx '\[SQL Server\]' "$odbc/odbcinst.ini"
    check "postinst records that it added the entry" test -e "$root/var/lib/qorvex/registered-sql-server-driver"
    script postrm remove
    check "postrm remove keeps the entry" grep -qx '\[SQL Server\]' "$odbc/odbcinst.ini"
    script postrm purge
    check "postrm purge removes the entry it added" bash -c "! grep -q 'SQL Server' '$odbc/odbcinst.ini'"
    check "postrm purge removes its marker" test ! -e "$root/var/lib/qorvex"
    cp "$odbc/odbcinst.ini" "$work/odbcinst.purged"
    script postrm purge
    check "postrm purge twice is harmless" cmp -s "$work/odbcinst.purged" "$odbc/odbcinst.ini"

    printf '[SQL Server]\nDriver=/opt/vendor/libmsodbc.so\n' >"$odbc/odbcinst.ini"
    cp "$odbc/odbcinst.ini" "$work/odbcinst.before"
    script postinst configure
    check "postinst leaves a registered SQL Server driver alone" cmp -s "$work/odbcinst.before" "$odbc/odbcinst.ini"
    check "postinst records nothing it did not add" test ! -e "$root/var/lib/qorvex"
    script postrm purge
    check "postrm purge leaves the administrator's driver alone" cmp -s "$work/odbcinst.before" "$odbc/odbcinst.ini"

    # Registered by this package, then changed by the administrator: kept.
    : >"$odbc/odbcinst.ini"
    script postinst configure
    printf '[SQL Server]\nDriver=/opt/vendor/libmsodbc.so\n' >"$odbc/odbcinst.ini"
    script postrm purge
    check "postrm purge leaves an entry changed since" cmp -s "$work/odbcinst.before" "$odbc/odbcinst.ini"
    check "postrm purge removes its marker all the same" test ! -e "$root/var/lib/qorvex"
else
    fail "no .deb was made"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all install checks passed"
