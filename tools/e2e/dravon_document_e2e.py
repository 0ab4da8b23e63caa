"""Dravon started with a file on its command line opens it as its document: the window's title names it and the
file is the first of the recent files, its bytes untouched. A file that cannot be opened is named in a message,
and once that is answered the program ends without showing its window or making its logs."""

import os
import sys

import harness


def test(build_dir):
    with harness.Room("dravon-document", build_dir) as room:
        document = os.path.join(room.work, "session one.dat")
        content = b"\x00\xffnot a Dravon document\r\n"
        with open(document, "wb") as f:
            f.write(content)
        first = room.start([room.binary("dravon/ui/Dravon"), document])
        room.window(name=r"^session one\.dat - Dravon_V1\.0$", pid=first.pid)
        profile = os.path.join(room.config_home, "Local AppWizard-Generated Applications", "Dravon",
                               "registry.ini")
        room.wait_file(profile, contains=("File1=" + document).encode())
        with open(document, "rb") as f:
            if f.read() != content:
                raise harness.E2EError("opening the document changed its file")

        missing = os.path.join(room.work, "no such file.dat")
        app = room.start([room.binary("dravon/ui/Dravon"), missing], name="Dravon-missing")
        box = room.window(name="^Dravon$", pid=app.pid)
        logs = os.listdir(os.path.join(room.work, "Server_Log"))
        if len(room.windows(name="Dravon_V1.0")) != 1:
            raise harness.E2EError("the window came up for a document that could not be opened")
        room.key(box, "Return")
        code = app.wait_exit()
        if os.listdir(os.path.join(room.work, "Server_Log")) != logs:
            raise harness.E2EError("Dravon made logs for a run that never started")
        if code == 0:
            raise harness.E2EError("a program that could not open its document ended as if it had started")
        if os.path.exists(missing):
            raise harness.E2EError("opening a missing document made the file")
        if not first.alive() or len(room.windows(name=r"^session one\.dat - Dravon_V1\.0$")) != 1:
            raise harness.E2EError("the first Dravon did not go on serving its window")


if __name__ == "__main__":
    sys.exit(harness.main(test))
