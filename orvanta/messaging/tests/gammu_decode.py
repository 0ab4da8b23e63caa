#!/usr/bin/python3
# Decodes SMS PDUs (one hex line each, SMSC part included) with python3-gammu, an independent codec,
# for the SMS codec's cross-check. Prints per line: OK <tab> type <tab> number <tab> UTF-8 text as hex,
# or ERR <tab> reason. Exits 3 when gammu is not importable.
import sys

try:
    import gammu
except ImportError:
    sys.exit(3)

for line in open(sys.argv[1], encoding="ascii"):
    pdu = line.strip()
    if not pdu:
        continue
    try:
        # The second argument is positional only; True: the PDU starts with the SMSC part.
        sms = gammu.DecodePDU(bytes.fromhex(pdu), True)
    except Exception as e:  # gammu raises its own error classes
        print("ERR\t%s" % (e,))
        continue
    text = sms["Text"]
    if isinstance(text, str):
        # gammu pads some 7-bit texts with NULs past their length; join surrogate halves it may
        # return separately so the text compares as characters.
        text = text.rstrip("\x00").encode("utf-16-le", "surrogatepass").decode("utf-16-le")
        text = text.encode("utf-8")
    print("OK\t%s\t%s\t%s" % (sms["Type"], sms["Number"], text.hex()))
