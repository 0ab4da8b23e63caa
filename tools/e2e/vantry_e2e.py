"""Vantry's library in a C program, against a database server that this test starts itself: PostgreSQL on a socket in
the room (no network port), reached through the installation's ODBC driver as the library's settings name it. The
test fills the factory tables with its own SQL, runs the station program (a C program that knows only vantry.h and
libvantry.so), and checks what the program read against the rows put in, and what it wrote against the rows the
server holds afterwards."""

import os
import re
import shutil
import subprocess
import sys

import harness

DRIVER = "PostgreSQL Unicode"
PORT = 5432  # names the socket file only: the server listens on no network address
LOGIN = "vantry"
MO, PRODUCT, IMEI, SN, IMEI2, SN2 = "MO0042", "4G-LTE", "860000000000042", "SN42", "860000000000043", "SN43"
STATION = "Station_E2E"
OLD_ENTRY = "[Earlier_Station,PASS,Calibrated,2026-01-02  03:04:05,PC07,MO0042]"

MO_COLUMNS = ["MO", "Status", "Model_Product", "Tool_Option", "PCB_Ver", "OC", "PN", "Produ_Type", "BOM", "SMT_Files",
              "SW", "Produ_Property", "Quan_Order", "Quan_Ship", "Quan_Scrap", "SN_HEAD", "IMEI_TAC", "IMEI_Start",
              "IMEI_End", "Factory", "Update_Date", "OP_User", "CF_User", "Remark", "Create_Date"] + \
             ["Reserved_%d" % i for i in range(1, 11)]
IMEI_COLUMNS = ["IMEI", "SN", "MO", "Carton_Numb", "Status", "Factory", "Customer", "Update_Date"] + \
               ["Reserved_%d" % i for i in range(1, 11)]
SENTRY_COLUMNS = ["OP_Enable", "OP_User"] + ["Reserved_%d" % i for i in range(1, 6)]
HISTORY_COLUMNS = ["IMEI", "SN", "FAIL_REC", "TH_1", "TH_2"] + ["Reserved_%d" % i for i in range(1, 21)]

WORK_ORDER = {"MO": MO, "Status": "5", "Model_Product": PRODUCT, "OC": "OC-88", "SW": "FW_V3.70",
              "Produ_Property": "MP", "IMEI_Start": "860000000000000", "Factory": "Factory-1", "Remark": "a, b; c"}
MODULE = {"IMEI": IMEI, "SN": SN, "MO": MO, "Carton_Numb": "C-7", "Status": "5", "Customer": "Somebody's"}


def postgres_bin():
    versions = sorted(os.listdir("/usr/lib/postgresql"), key=lambda v: [int(x) for x in v.split(".")])
    for v in reversed(versions):
        folder = os.path.join("/usr/lib/postgresql", v, "bin")
        if os.access(os.path.join(folder, "postgres"), os.X_OK):
            return folder
    raise harness.E2EError("no PostgreSQL server programs under /usr/lib/postgresql")


def as_server_user(argv):
    # The server refuses to run as root: "nobody" runs it then, in a folder it owns.
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"] + argv if os.geteuid() == 0 else argv


def literal(text):
    return "'" + text.replace("'", "''") + "'"


def insert(table, row):
    names = ", ".join('"%s"' % k for k in row)
    return 'insert into "%s" (%s) values (%s);' % (table, names, ", ".join(literal(v) for v in row.values()))


def test(build_dir):
    with harness.Room("vantry", build_dir, display=False) as room:
        station = room.binary("tools/e2e/vantry_station")
        pg_bin = postgres_bin()
        pg = os.path.join(room.root, "pg")
        os.makedirs(pg)
        if os.geteuid() == 0:
            os.chmod(room.root, 0o755)
            shutil.chown(pg, 65534, 65534)
        init = subprocess.run(as_server_user([os.path.join(pg_bin, "initdb"), "-D", pg + "/data", "-U", LOGIN, "-A",
                                              "trust", "-E", "UTF8", "--no-sync"]),
                              capture_output=True, text=True, timeout=300)
        if init.returncode != 0:
            raise harness.E2EError("initdb failed: " + init.stdout + init.stderr)
        server = room.start(as_server_user([os.path.join(pg_bin, "postgres"), "-D", pg + "/data", "-k", pg, "-p",
                                            str(PORT), "-c", "listen_addresses=", "-c", "fsync=off"]),
                            name="postgres")
        server.wait_line(r"database system is ready to accept connections", timeout=120)

        def sql(statements):
            done = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-h", pg,
                                   "-p", str(PORT), "-U", LOGIN, "-d", "postgres"],
                                  input=statements, capture_output=True, text=True, timeout=120)
            if done.returncode != 0:
                raise harness.E2EError("psql: " + done.stderr)
            return done.stdout

        tables = {"MO_STD": MO_COLUMNS, "IMEI_STD_" + PRODUCT: IMEI_COLUMNS, "Sentry": SENTRY_COLUMNS,
                  "HISTORY_STD": HISTORY_COLUMNS}
        sql("".join('create table "%s" (%s);' % (t, ", ".join('"%s" text not null default \'\'' % c for c in cols))
                    for t, cols in tables.items()) +
            insert("Sentry", {"OP_Enable": "YES", "OP_User": ""}) +
            insert("MO_STD", WORK_ORDER) + insert("IMEI_STD_" + PRODUCT, MODULE) +
            insert("HISTORY_STD", {"IMEI": IMEI, "SN": SN, "FAIL_REC": "", "TH_1": OLD_ENTRY, "TH_2": ""}))

        settings = os.path.join(room.config_home, "vantry")
        os.makedirs(settings)
        with open(os.path.join(settings, "vantry.ini"), "w") as f:
            f.write("[ODBC]\nDriver=%s\nLoginTimeout=10\n" % DRIVER)

        run = room.start([station, "%s,%d" % (pg, PORT), "postgres", LOGIN, MO, IMEI, "6", IMEI2, SN2],
                         name="vantry_station")
        if run.wait_exit(timeout=120) != 0:
            raise harness.E2EError("the station program failed: " + "\n".join(run.lines()))
        out = run.lines()

        def results(prefix):
            return {m.group(1): m.group(2) for m in (re.match(r"^%s (\w+)=(.*)$" % prefix, l) for l in out) if m}

        calls = {m.group(1): m.group(2) for m in (re.match(r"^([a-z-]+) (-?\d+)$", l) for l in out) if m}
        expected_calls = {"find-mo": "1", "lock": "1", "find-imei": "8", "update-imei": "1", "upload-history": "1",
                          "update-history": "1"}
        if calls != expected_calls:
            raise harness.E2EError("calls gave %s, expected %s" % (calls, expected_calls))
        for prefix, columns, row in (("mo", MO_COLUMNS, WORK_ORDER), ("imei", IMEI_COLUMNS, MODULE)):
            read = results(prefix)
            wanted = {c: row.get(c, "") for c in columns}
            if read != wanted:
                raise harness.E2EError("the %s record read %s, the table holds %s" % (prefix, read, wanted))

        # What the server holds now: the status changed and dated, the rest of the module's row as it was.
        got = sql('select %s from "IMEI_STD_%s";' % (", ".join('"%s"' % c for c in IMEI_COLUMNS), PRODUCT))
        rows = [line.split("\t") for line in got.splitlines()]
        if len(rows) != 1:
            raise harness.E2EError("the IMEI table holds %d rows after the update" % len(rows))
        after = dict(zip(IMEI_COLUMNS, rows[0]))
        if not after.pop("Update_Date"):
            raise harness.E2EError("the update left no update date")
        wanted = {c: MODULE.get(c, "") for c in IMEI_COLUMNS if c != "Update_Date"}
        wanted["Status"] = "6"
        if after != wanted:
            raise harness.E2EError("the module's row is %s, expected %s" % (after, wanted))

        entry = r"\[%s,%s,%s,[^,\]]+,PC01,%s\]"
        history = dict((line.split("\t")[0], line.split("\t")[1:])
                       for line in sql('select "IMEI", "SN", "FAIL_REC", "TH_1", "TH_2" from "HISTORY_STD";')
                       .splitlines())
        checks = {
            IMEI: (SN, "", re.escape(OLD_ENTRY) + entry % (STATION, "PASS", "Download FW Success", MO)),
            IMEI2: (SN2, STATION + ",1", entry % (STATION, "FAIL", "Download FW Fail", MO)),
        }
        if sorted(history) != sorted(checks):
            raise harness.E2EError("history rows for %s" % sorted(history))
        for imei, (sn, fail_rec, th1) in checks.items():
            row = history[imei]
            if row[0] != sn or row[1] != fail_rec or not re.fullmatch(th1, row[2]) or row[3] != "":
                raise harness.E2EError("history of %s is %s" % (imei, row))

        sentry = sql('select "OP_Enable" from "Sentry";').split()
        if sentry != ["YES"]:
            raise harness.E2EError("the factory-wide lock was not given back: %s" % sentry)


if __name__ == "__main__":
    sys.exit(harness.main(test))
