#!/bin/sh
# A hand-written stand-in for the fastboot program in the flow tests. Installed as a channel's own copy
# ("<tool folder>/QCMM/CH<n>/fastboot"), it plays the USB bus of modules in fastboot mode, kept as files in
# "<tool folder>/fastboot-bus/":
#   devices          the devices in fastboot mode, one "<serial>\t<place on the bus>" line each (the place
#                    may be empty); "devices" lists them as "<serial>\tfastboot", "devices -l" as
#                    "<serial padded to 22> fastboot usb:<place>", as the program prints them
#   devices.exit     when present, "devices" ends with this exit code
#   calls            every call but "devices" is added as one line: the channel folder, then each argument
#                    followed by '|'
#   hang-<command>   when present, that command prints nothing and never ends
#   fail-<partition> when present, the device refuses to flash that partition
# What it prints is what the program prints on such runs (recorded from fastboot 29.0.6): a flash writes
# "Sending"/"Writing" lines and "Finished. Total time: ..." to its standard error; a refused one "FAILED
# (remote: ...)" and "fastboot: error: Command failed", and ends with 1. "Finished." and "Total time" of an
# erase come in two writes.
here=$(cd "$(dirname "$0")" && pwd)
bus="$here/../../fastboot-bus"
channel=$(basename "$here")
serial=""
if [ "$1" = "-s" ]; then
    serial=$2
    shift 2
fi
command=$1
if [ -f "$bus/hang-$command" ]; then
    exec sleep 600
fi
if [ "$command" = "devices" ]; then
    if [ -f "$bus/devices" ]; then
        if [ "$2" = "-l" ]; then
            awk -F '\t' '{ line = sprintf("%-22s fastboot", $1); if ($2 != "") line = line " usb:" $2; print line }' "$bus/devices"
        else
            awk -F '\t' '{ print $1 "\tfastboot" }' "$bus/devices"
        fi
    fi
    [ -f "$bus/devices.exit" ] && exit "$(cat "$bus/devices.exit")"
    exit 0
fi
line="$channel|"
[ -n "$serial" ] && line="$line-s|$serial|"
for a in "$@"; do
    line="$line$a|"
done
printf '%s\n' "$line" >> "$bus/calls"
case "$command" in
flash)
    if [ ! -f "$3" ]; then
        echo "fastboot: error: cannot load '$3': No such file or directory" >&2
        exit 1
    fi
    if [ -f "$bus/fail-$2" ]; then
        echo "Sending '$2' (4 KB)                                 OKAY [  0.010s]" >&2
        echo "Writing '$2'                                        FAILED (remote: 'partition table doesn't exist')" >&2
        echo "fastboot: error: Command failed" >&2
        exit 1
    fi
    echo "Sending '$2' (4 KB)                                 OKAY [  0.010s]" >&2
    echo "Writing '$2'                                        OKAY [  0.020s]" >&2
    echo "Finished. Total time: 0.031s" >&2
    ;;
erase)
    echo "Erasing '$2'                                        OKAY [  0.005s]" >&2
    printf 'Finished.' >&2
    sleep 0.05
    echo " Total time: 0.006s" >&2
    ;;
reboot)
    if [ -f "$bus/devices" ]; then
        grep -v "^$serial	" "$bus/devices" > "$bus/devices.$$" || true
        mv "$bus/devices.$$" "$bus/devices"
    fi
    echo "Rebooting                                          OKAY [  0.001s]" >&2
    echo "Finished. Total time: 0.051s" >&2
    ;;
*)
    echo "fastboot: usage: unknown command $command" >&2
    exit 1
    ;;
esac
exit 0
