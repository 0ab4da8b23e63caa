# An FTP server on loopback that demands TLS on its control connection before any login, with a certificate
# made for this run only. It refuses protected data connections (PROT P): pyftpdlib's TLS on data connections
# resets the connection at the client's first handshake message with Debian 12's pyOpenSSL, so the files move
# in the clear, as with a server that offers TLS for the control connection only.
#   ftps_server.py <root> <port> <user> <password> <certificate folder>
# Writes server.pem (the certificate a client must trust) and other.pem (an unrelated one) into the
# certificate folder before it listens.
import os
import sys

from OpenSSL import crypto
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificate(name):
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = name
    cert.set_serial_number(int.from_bytes(os.urandom(8), "big"))
    cert.gmtime_adj_notBefore(-60)
    cert.gmtime_adj_notAfter(24 * 3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.add_extensions([
        crypto.X509Extension(b"subjectAltName", False, b"IP:127.0.0.1"),
        crypto.X509Extension(b"basicConstraints", True, b"CA:TRUE"),
    ])
    cert.sign(key, "sha256")
    return (crypto.dump_certificate(crypto.FILETYPE_PEM, cert),
            crypto.dump_privatekey(crypto.FILETYPE_PEM, key))


root, port, user, password, folder = sys.argv[1:6]
cert, key = make_certificate("127.0.0.1")
with open(os.path.join(folder, "server-key.pem"), "wb") as f:
    f.write(cert + key)
with open(os.path.join(folder, "other.pem"), "wb") as f:
    f.write(make_certificate("127.0.0.1")[0])
with open(os.path.join(folder, "server.pem"), "wb") as f:
    f.write(cert)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")
class ControlTlsHandler(TLS_FTPHandler):
    def ftp_PROT(self, line):
        self.respond("536 Only the clear data channel is offered.")


handler = ControlTlsHandler
handler.certfile = os.path.join(folder, "server-key.pem")
handler.authorizer = authorizer
# A client that sends USER before AUTH TLS is refused: a login that works went over TLS.
handler.tls_control_required = True
FTPServer(("127.0.0.1", int(port)), handler).serve_forever()
