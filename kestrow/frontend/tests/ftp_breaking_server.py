# An FTP server on loopback whose downloads break off: a RETR sends half of what is asked for, then the server
# drops the data and the control connection without a reply, as a server does that goes away mid-transfer.
# Sizes, listings and logins work as on any server, and it keeps serving the next connection.
#   ftp_breaking_server.py <root> <port> <user> <password>
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class HalfThenGone:
    def __init__(self, fd, handler, length):
        self.fd = fd
        self.file = fd  # the data channel closes it when the transfer ends
        self.handler = handler
        self.left = max(1, length // 2)

    def more(self):
        if self.left <= 0:
            self.handler.close()
            return b""
        data = self.fd.read(min(self.left, 8192))
        self.left -= len(data)
        return data


class BreakingHandler(FTPHandler):
    use_sendfile = False  # the file goes through the producer, which breaks it off

    def ftp_RETR(self, file):
        start = self._restart_position
        self._restart_position = 0
        try:
            fd = open(file, "rb")
            fd.seek(start)
            length = self.fs.getsize(file) - start
        except OSError as err:
            self.respond("550 %s." % err.strerror)
            return
        self.push_dtp_data(HalfThenGone(fd, self, length), isproducer=True, file=fd, cmd="RETR")
        return file


root, port, user, password = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")
BreakingHandler.authorizer = authorizer
FTPServer(("127.0.0.1", int(port)), BreakingHandler).serve_forever()
