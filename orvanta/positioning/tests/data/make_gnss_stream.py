#!/usr/bin/python3
# Writes gnss_stream.nmea: twelve one-second epochs of a GPS + GLONASS receiver, composed by hand
# for the NMEA tests (not captured from a device). Checksums are computed here; a few sentences are
# damaged on purpose. Run from this folder: /usr/bin/python3 make_gnss_stream.py
import math


def sentence(body, damage=False):
    c = 0
    for ch in body:
        c ^= ord(ch)
    if damage:
        c ^= 0x01
    return "$%s*%02X\r\n" % (body, c)


def ddmm(value, degree_digits):
    v = abs(value)
    d = int(v)
    m = (v - d) * 60
    return "%0*d%09.6f" % (degree_digits, d, m)


out = ["# gnss_stream.nmea: composed by hand for the NMEA tests (make_gnss_stream.py), not a capture;\n"
       "# GPS + GLONASS receiver, NMEA 4.10 GSA system ids, one damaged checksum, one epoch without fix.\n"]
gps = [(3, 45, 120, 41), (6, 62, 40, 44), (11, 20, 300, 33), (14, 8, 200, 0), (19, 75, 90, 47),
       (22, 33, 250, 38), (24, 12, 10, None), (28, 50, 170, 40), (31, 5, 330, 27), (42, 30, 160, 36)]
glo = [(66, 40, 60, 39), (67, 70, 190, 42), (75, 15, 280, 30), (76, 55, 350, 45), (82, 3, 100, None)]
for i in range(12):
    t = "0830%02d.00" % (15 + i)
    south = i >= 8
    lat = (32.8450189 + 0.0001 * i) * (-1 if south else 1)
    lon = (117.3353909 - 0.00013 * i) * (-1 if south else 1)
    ns, ew = ("S", "W") if south else ("N", "E")
    if i == 5:  # lost fix: status V, empty position
        rmc = "GPRMC,%s,V,,,,,,,120524,,,N" % t
        gga = "GPGGA,%s,,,,,0,00,99.9,,M,,M,,"
        gga = gga % t
    else:
        rmc = "GPRMC,%s,A,%s,%s,%s,%s,%.1f,%.1f,120524,,,A" % (t, ddmm(lat, 2), ns, ddmm(lon, 3), ew, 5.5 + i * 0.1, 54.7)
        gga = "GPGGA,%s,%s,%s,%s,%s,1,%02d,0.9,%.1f,M,46.9,M,," % (t, ddmm(lat, 2), ns, ddmm(lon, 3), ew, 8, 545.4 + i)
    out.append(sentence(rmc))
    out.append(sentence(rmc.replace("GPRMC", "GNRMC")))
    speed = "" if i == 3 else "%.1f" % ((5.5 + i * 0.1) * 1.852)
    out.append(sentence("GPVTG,054.7,T,034.4,M,%.1f,N,%s,K,A" % (5.5 + i * 0.1, speed)))
    out.append(sentence(gga, damage=(i == 7)))
    if i == 7:  # the same GGA again, intact
        out.append(sentence(gga))
    used_gps = [s[0] for s in gps if s[3] and s[0] <= 32][: 6 + (i % 2)]
    used_glo = [s[0] for s in glo if s[3]][:3]
    slots = lambda ns: ",".join(["%02d" % n for n in ns] + [""] * (12 - len(ns)))
    out.append(sentence("GNGSA,A,3,%s,1.8,0.9,1.5,1" % slots(used_gps)))
    out.append(sentence("GNGSA,A,3,%s,1.8,0.9,1.5,2" % slots(used_glo)))
    for talker, sats in (("GP", gps), ("GL", glo)):
        msgs = (len(sats) + 3) // 4
        for m in range(msgs):
            blocks = []
            for n, el, az, snr in sats[m * 4:(m + 1) * 4]:
                blocks.append("%02d,%02d,%03d,%s" % (n, el, (az + i) % 360, "" if snr is None else "%02d" % snr))
            out.append(sentence("%sGSV,%d,%d,%02d,%s" % (talker, msgs, m + 1, len(sats), ",".join(blocks))))
    out.append(sentence("BDGSV,1,1,02,07,40,100,35,10,22,200,30"))

open("gnss_stream.nmea", "w", newline="").write("".join(out))
