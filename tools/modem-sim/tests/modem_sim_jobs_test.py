"""modem-sim's page jobs as a tester meets them, with a client in another process: a message delivered by the
"sms" control command (its notice, and its PDU read by python3-gammu, a codec of its own), messages written with
AT+CMGW in text and PDU mode and read back in the other mode (the part of a concatenated message among them), a
voice call that ATH really ends (the PPP peer's rows no longer answer it first) and one that the far end rings and
ends, the log of an MMS sent, the usage text that names the commands, the sample NMEA file played on its port, the
cell locator's position over the family-0 context, and a scenario row that stands for a PDU-mode +CMGR."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import harness  # noqa: E402
from modem_sim_program_test import Client, check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE_NMEA = os.path.join(HERE, "..", "data", "sample.nmea")
# A received message's PDU (SMSC +31624000000, from +31641600986, "How are you?"); its TPDU is 30 octets.
HOW_ARE_YOU = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07"


def gammu_decode(pdu):
    """(type, number, text) of a PDU with its SMSC part, by python3-gammu under Debian's interpreter."""
    script = ("import gammu, sys\n"
              "s = gammu.DecodePDU(bytes.fromhex(sys.argv[1]), True)\n"
              "print(s['Type']); print(s['Number']); print(s['Text'].rstrip(chr(0)))\n")
    done = subprocess.run(["/usr/bin/python3", "-c", script, pdu], capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, "gammu cannot read %s: %s" % (pdu, done.stderr))
    kind, number, text = done.stdout.rstrip("\n").split("\n", 2)
    return kind, number, text


def concatenated_submit(number, reference, parts, part, text):
    """An SMS-SUBMIT (no SMSC, relative validity) with a user-data header of an 8-bit concatenation reference
    and a text of the GSM alphabet's ASCII part, packed behind the header on the next septet boundary."""
    digits = number.lstrip("+")
    padded = digits + ("F" if len(digits) % 2 else "")
    swapped = "".join(padded[i + 1] + padded[i] for i in range(0, len(padded), 2))
    header = bytes([5, 0, 3, reference, parts, part])
    bits = "".join(format(b, "08b")[::-1] for b in header)
    bits += "0" * (-len(bits) % 7)
    septets = len(bits) // 7 + len(text)
    bits += "".join(format(ord(c), "07b")[::-1] for c in text)
    bits += "0" * (-len(bits) % 8)
    data = bytes(int(bits[i:i + 8][::-1], 2) for i in range(0, len(bits), 8))
    return ("00" + "51" + "00" + "%02X" % len(digits) + ("91" if number.startswith("+") else "81") + swapped +
            "00" + "00" + "AA" + "%02X" % septets + data.hex().upper())


def line_after(reply, tag):
    """The line that follows the first line starting with tag."""
    lines = [l for l in reply.decode().split("\r\n")]
    for i, l in enumerate(lines):
        if l.startswith(tag):
            return l, lines[i + 1]
    raise harness.E2EError("no %s in %r" % (tag, reply))


def test(build_dir):
    # The usage names every control command.
    binary = os.path.join(build_dir, "tools/modem-sim/modem-sim")
    usage = subprocess.run([binary, "--help"], capture_output=True, text=True, timeout=30).stdout
    for command in ("hangup [NAME]", "quit", "sms NUMBER TEXT", "call NUMBER", "answer", "end"):
        check(command in usage, "the usage names %r: %s" % (command, usage))

    with harness.Room("modem-sim-jobs", build_dir, display=False) as room:
        sim = room.modem_sim("--family", "0", "--nmea", SAMPLE_NMEA, "--nmea-pace", "20")
        client = Client(sim.links["at"])
        client.command("ATE0")

        # A message arrives on the control command: +CMTI names its index; its PDU is a DELIVER from that
        # number with that text, and the text mode shows the same.
        sim.send("sms +4930123456 Meet at 12:30?")
        sim.wait_line(r"^sms: received from \+4930123456 as SM index 1: Meet at 12:30\?$")
        client.read_until(b'+CMTI: "SM",1\r\n')
        client.command("AT+CMGF=0")
        header, pdu = line_after(client.command("AT+CMGR=1"), "+CMGR:")
        check(header.startswith("+CMGR: 0,,"), "an unread message: %r" % header)
        check(int(header.split(",")[-1]) * 2 == len(pdu) - 2 - 2 * int(pdu[:2], 16),
              "the length counts the TPDU: %r %r" % (header, pdu))
        check(gammu_decode(pdu) == ("Deliver", "+4930123456", "Meet at 12:30?"), "gammu reads %r" % (pdu,))
        client.command("AT+CMGF=1")
        header, text = line_after(client.command("AT+CMGR=1"), "+CMGR:")
        check(header.startswith('+CMGR: "REC READ","+4930123456"') and text == "Meet at 12:30?", "%r %r" % (header, text))

        # A text outside the 7-bit alphabet's ASCII part goes as UCS2.
        sim.send("sms 10086 Grüße")
        client.read_until(b'+CMTI: "SM",2\r\n')
        client.command("AT+CMGF=0")
        _, pdu = line_after(client.command("AT+CMGR=2"), "+CMGR:")
        check(gammu_decode(pdu) == ("Deliver", "10086", "Grüße"), "gammu reads %r" % (pdu,))

        # Written in text mode, read in PDU mode: an SMS-SUBMIT to that number with that text.
        client.command("AT+CMGF=1")
        os.write(client.fd, b'AT+CMGW="+4915112345678"\r')
        client.read_until(b"> ")
        os.write(client.fd, b"draft one\x1a")
        check(b"+CMGW: 3" in client.read_until(b"OK\r\n"), "the written message takes index 3")
        client.command("AT+CMGF=0")
        header, pdu = line_after(client.command("AT+CMGR=3"), "+CMGR:")
        check(header.startswith("+CMGR: 2,,"), "stored unsent: %r" % header)
        check(gammu_decode(pdu) == ("Submit", "+4915112345678", "draft one"), "gammu reads %r" % (pdu,))

        # Written in PDU mode (the classic SUBMIT of "hellohello"), read in text mode; a length that does not
        # match the PDU is refused.
        submit = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37"
        os.write(client.fd, b"AT+CMGW=23\r")
        client.read_until(b"> ")
        os.write(client.fd, submit.encode() + b"\x1a")
        check(b"+CMGW: 4" in client.read_until(b"OK\r\n"), "the PDU takes index 4")
        os.write(client.fd, b"AT+CMGW=22\r")
        client.read_until(b"> ")
        os.write(client.fd, submit.encode() + b"\x1a")
        check(b"+CMS ERROR: 304" in client.read_until(b"ERROR: 304\r\n"), "a wrong length is refused")
        client.command("AT+CMGF=1")
        header, text = line_after(client.command("AT+CMGR=4"), "+CMGR:")
        check(header.startswith('+CMGR: "STO UNSENT","+46708251358"') and text == "hellohello", "%r %r" % (header, text))
        listed = client.command('AT+CMGL="ALL"')
        check(listed.count(b"+CMGL:") == 4, "four messages stored: %r" % listed)

        # The first part of a concatenated message (a user-data header, reference 0xCC, part 1 of 2) is
        # stored in PDU mode and read back whole in PDU mode and as its text in text mode.
        part = concatenated_submit("+46708251358", 0xCC, 2, 1, "part one of two")
        client.command("AT+CMGF=0")
        os.write(client.fd, b"AT+CMGW=%d\r" % (len(part) // 2 - 1))
        client.read_until(b"> ")
        os.write(client.fd, part.encode() + b"\x1a")
        check(b"+CMGW: 5" in client.read_until(b"OK\r\n"), "the part is stored at index 5")
        header, pdu = line_after(client.command("AT+CMGR=5"), "+CMGR:")
        check(header == "+CMGR: 2,,%d" % (len(part) // 2 - 1) and pdu == part, "%r %r" % (header, pdu))
        check(gammu_decode(pdu) == ("Submit", "+46708251358", "part one of two"), "gammu reads %r" % (pdu,))
        client.command("AT+CMGF=1")
        header, text = line_after(client.command("AT+CMGR=5"), "+CMGR:")
        check(header.startswith('+CMGR: "STO UNSENT","+46708251358"') and text == "part one of two",
              "%r %r" % (header, text))

        # A voice call that ATH ends: the call list is empty afterwards.
        mark = sim.mark()
        client.command("ATD10086;")
        sim.wait_line(r"^voice: calls 1:10086:stat2$", start=mark)
        check(b"+CLCC: 1,0,2,0,0" in client.command("AT+CLCC"), "the call is listed")
        client.command("ATH")
        sim.wait_line(r"^voice: no call$", start=mark)
        check(b"+CLCC:" not in client.command("AT+CLCC"), "ATH ended the call")

        # The far end calls and hangs up, from the control commands.
        sim.send("call +4930999")
        rang = client.read_until(b'+CLIP: "+4930999"')
        check(b"RING\r\n" in rang, "the call rings: %r" % rang)
        sim.send("end")
        client.read_until(b"NO CARRIER\r\n")
        sim.send("fly away")
        sim.wait_line(r'^error: unknown command "fly" \(see modem-sim --help\)$')

        # An MMS: the log names recipients and title, and the attachment is written into the output folder.
        picture = b"\xff\xd8\xff\xe0 a small picture"
        os.write(client.fd, b'AT+JFUPL="RAM:pic.jpg",%d,300,1\r' % len(picture))
        client.read_until(b"CONNECT\r\n")
        os.write(client.fd, picture)
        client.read_until(b"OK\r\n")
        for line in ('AT+JMMSEDIT=1,1,"13800000000"', 'AT+JMMSEDIT=2,1,"a@b.example"', 'AT+JMMSEDIT=4,1,"Hi"',
                     'AT+JMMSEDIT=5,1,"RAM:pic.jpg"'):
            client.command(line)
        sent = client.command("AT+JMMSEND=150", until=b"+JMMSEND: 0,0\r\n")
        check(b"OK\r\n" in sent, "the send is taken: %r" % sent)
        sim.wait_line(r'^mms: sent mms 1 to 13800000000 cc a@b\.example bcc - title "Hi" result 0$')
        found = sim.wait_line(r"^mms: mms 1 attachment mms-1-pic\.jpg %d bytes in (.+)$" % len(picture))
        with open(found.group(1), "rb") as f:
            check(f.read() == picture, "the attachment is written as received")

        # The sample NMEA file plays on the nmea port.
        nmea = Client(sim.ports["nmea"])
        got = nmea.read_until(b"$GPRMC,")
        got += nmea.read_until(b"\r\n")
        check(b"$GPRMC,092750.000,A,5321.6802,N" in got or b"$GPRMC,092751.000,A" in got, "RMC sentences: %r" % got)
        nmea.close()

        # The cell locator answers over the family-0 context, as the locator page activates it.
        check(b"ERROR" in client.command("AT+JCELLLOC=1", until=b"ERROR\r\n"), "no position without a context")
        for line in ("AT+JIFGCNT=0", 'AT+JICSGP=1,"CMNET","",""', "AT+JIREGAPP", "AT+JIACT"):
            check(b"OK\r\n" in client.command(line), line)
        found, _ = line_after(client.command("AT+JCELLLOC=1"), "+JCELLLOC:")
        check(found == "+JCELLLOC: 121.473701,31.230416", "the position: %r" % found)
        client.command("AT+JIDEACT")

        client.close()
        sim.send("quit")
        check(sim.wait_exit() == 0, "modem-sim ends on quit")

        # A scenario row stands for a PDU-mode +CMGR: header and PDU on two lines with no empty line between.
        rows = os.path.join(room.root, "cmgr-rows.txt")
        with open(rows, "w") as f:
            f.write("AT\\+CMGR=1 => +CMGR: 0,,30\\n%s | OK\n" % HOW_ARE_YOU)
        scripted = room.modem_sim("--family", "0", "--at", "home", rows)
        client = Client(scripted.links["at"])
        client.command("ATE0")
        reply = client.command("AT+CMGR=1")
        check(reply == ("\r\n+CMGR: 0,,30\r\n%s\r\n\r\nOK\r\n" % HOW_ARE_YOU).encode(), "the reply: %r" % reply)
        check(gammu_decode(HOW_ARE_YOU) == ("Deliver", "+31641600986", "How are you?"), "gammu reads the row's PDU")
        client.close()
        scripted.send("quit")
        check(scripted.wait_exit() == 0, "modem-sim ends on quit")


if __name__ == "__main__":
    sys.exit(harness.main(test))
