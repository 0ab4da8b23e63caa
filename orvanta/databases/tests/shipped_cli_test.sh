#!/bin/sh
# The shipped catalogues open with the sqlcipher program and the default keys; without the key they do not.
# Usage: shipped_cli_test.sh <sqlcipher> <param folder>
set -u
cli=$1
param=$2
fail=0

count() {  # <file> <key> <table>
    printf "PRAGMA key='%s';\nSELECT count(*) FROM %s;\n" "$2" "$3" | "$cli" "$1" 2>&1
}

check_rows() {  # <file> <key> <table> <minimum>
    out=$(count "$1" "$2" "$3")
    case $out in
        ''|*[!0-9]*) echo "FAIL $1 $3 with the default key: $out"; fail=1; return ;;
    esac
    if [ "$out" -lt "$4" ]; then echo "FAIL $1 $3 holds $out rows, expected at least $4"; fail=1
    else echo "ok $1 $3: $out rows"; fi
}

for db in ATC.db ATC_Vega.db; do
    check_rows "$param/$db" Dunmere_RQX ATC 50
    check_rows "$param/$db" Dunmere_RQX ATCCLASS 5
done
check_rows "$param/APN.db" Halbrin_VZK APN 1000

# Without the key, and with the other catalogue's key, the file is no database.
for attempt in "plain" "Dunmere_RQX"; do
    if [ "$attempt" = plain ]; then
        out=$(printf "SELECT count(*) FROM APN;\n" | "$cli" "$param/APN.db" 2>&1)
    else
        out=$(count "$param/APN.db" "$attempt" APN)
    fi
    case $out in
        *"file is encrypted or is not a database"*) echo "ok APN.db refused ($attempt)" ;;
        *) echo "FAIL APN.db opened ($attempt): $out"; fail=1 ;;
    esac
done
exit $fail
