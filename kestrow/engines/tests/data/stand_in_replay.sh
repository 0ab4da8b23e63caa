#!/bin/sh
# Stands in for a vendor's console program: writes its arguments, one per line, to <args file>, then
# replays <transcript> line by line. Lines of the transcript that start with '@' are directions, not output:
#   @sleep <s>      pause
#   @hang           stay silent until ended
#   @exit <code>    end at once with that code
#   @nonl <text>    print the text without a line end
# Usage: stand_in_replay.sh <transcript> <args file> <program's own arguments>...
transcript=$1
argsfile=$2
shift 2
: > "$argsfile"
for a in "$@"; do
    printf '%s\n' "$a" >> "$argsfile"
done
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
    "@sleep "*) sleep "${line#@sleep }" ;;
    "@hang") exec sleep 600 ;;
    "@exit "*) exit "${line#@exit }" ;;
    "@nonl "*) printf '%s' "${line#@nonl }" ;;
    *) printf '%s\n' "$line" ;;
    esac
done < "$transcript"
