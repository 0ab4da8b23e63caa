#!/bin/sh
# Stands in for a vendor's console program in the runner's tests.
#   args <arg>...   prints each argument as "arg[<arg>]", then stays silent (a program that hangs)
#   split           prints a pass keyword in two writes with a pause between them, then exits
#   twice           prints the phase keyword twice and "failed: sorry" in between, then exits
#   quiet-exit      exits at once without printing anything
#   utf8            prints non-ASCII text and exits
mode=$1
shift
case "$mode" in
args)
    for a in "$@"; do
        printf 'arg[%s]\n' "$a"
    done
    exec sleep 30
    ;;
split)
    printf 'Writing ... update com'
    sleep 0.3
    printf 'plete\n'
    ;;
twice)
    printf 'Programming phase 1\nprogramming PHASE 2\n'
    ;;
quiet-exit)
    ;;
utf8)
    printf 'Geräte-Status: fertig ✓\n'
    ;;
esac
