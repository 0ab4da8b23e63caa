#!/usr/bin/env bash
# Trelvik's registration with the desktop, installed as the build installs it (into a folder of the test's own):
# the desktop entry passes the desktop's own check and starts the installed program, a file named x.Zo is of
# the document type once the type's package is in the MIME database, the program and its documents show the
# program's picture installed in the desktop's icon theme, and the session bus's service file starts the
# installed program.
#
# registration_test.sh <build tree> <installed bin folder> <installed data folder>
set -euo pipefail
build=$1
bindir=$2
datadir=$3

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for part in trelvik/ui trelvik/automation; do
  DESTDIR=$root cmake -P "$build/$part/cmake_install.cmake" >/dev/null
done
program=$root$bindir/Trelvik
[ -f "$program" ] && [ -x "$program" ] || fail "the program is not installed at $bindir/Trelvik"

# The desktop entry: no errors from the validator, its program the installed one, the document type its own.
entry=$root$datadir/applications/trelvik.desktop
[ -f "$entry" ] || fail "no desktop entry at $datadir/applications"
report=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry does not validate: $report"
if grep -q 'error:' <<<"$report"; then fail "the desktop entry has errors: $report"; fi
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$root$bindir/${exec_line%% *}" ] || fail "the entry starts \"$exec_line\", not the installed program"
grep -qx 'MimeType=application/x-trelvik-zo;' "$entry" || fail "the entry does not name the document type"

# The document type: a record named x.Zo (binary, as saved) is of it, with the database that holds its package.
mime=$root$datadir/mime
[ -f "$mime/packages/trelvik-zo.xml" ] || fail "no MIME package at $datadir/mime/packages"
update-mime-database "$mime" >/dev/null 2>&1 || fail "the MIME package does not build a database"
printf '\000\001\002\003\004impedance record' > "$root/x.Zo"
type=$(XDG_DATA_HOME=$root$datadir XDG_DATA_DIRS=$root$datadir:/usr/share \
       gio info -a standard::content-type "$root/x.Zo" | sed -n 's/^ *standard::content-type: //p')
[ "$type" = application/x-trelvik-zo ] || fail "x.Zo is of type \"$type\""

# The pictures: the names the entry and the type give are files of the icon theme, and both are the picture the
# program shows in its own window.
icons=$root$datadir/icons/hicolor/scalable
source_icon=$(dirname "$0")/../data/trelvik.svg
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon_name" = trelvik ] || fail "the entry names the icon \"$icon_name\""
type_icon=$(sed -n 's/^application\/x-trelvik-zo://p' "$mime/icons")
[ "$type_icon" = application-x-trelvik-zo ] || fail "the document type names the icon \"$type_icon\""
for file in "$icons/apps/$icon_name.svg" "$icons/mimetypes/$type_icon.svg"; do
  [ -f "$file" ] || fail "no picture at ${file#"$root"}"
  cmp -s "$file" "$source_icon" || fail "${file#"$root"} is not the program's picture"
  xmllint --noout "$file" 2>/dev/null || fail "${file#"$root"} is no well-formed picture"
done
shown=$(XDG_DATA_HOME=$root$datadir XDG_DATA_DIRS=$root$datadir:/usr/share \
        gio info -a standard::icon "$root/x.Zo" | sed -n 's/^ *standard::icon: //p')
grep -q "\bapplication-x-trelvik-zo\b" <<<"$shown" || fail "x.Zo shows the icons \"$shown\""

# The bus's service file: the name, and the installed program with its automation switch.
service=$root$datadir/dbus-1/services/com.corvane.Trelvik.service
[ -f "$service" ] || fail "no service file at $datadir/dbus-1/services"
grep -qx 'Name=com.corvane.Trelvik' "$service" || fail "the service file names another bus name"
grep -qx "Exec=$bindir/Trelvik /Automation" "$service" || fail "the service starts \"$(sed -n 's/^Exec=//p' "$service")\""
echo "registration files hold"
