"""A certificate authority made at test time, and a server certificate it signs.

The bundle (system CAs plus this CA) is what the session bind-mounts over the system bundle, so
WebKit (GnuTLS), libcurl, curl and Python all trust the test servers without any client option.
"""

import os
import secrets
import ssl
import subprocess

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

DEFAULT_HOSTNAMES = (
    "game.localhost",
    "www.game.localhost",
    "proto.localhost",
    "auth.localhost",
    "outside.localhost",
)


def _openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {' '.join(args)} failed: {result.stderr.strip()}")


class TestCA:
    """Files in `directory`: ca.key, ca.pem, server.key, server.pem, and later bundle.pem."""

    __test__ = False  # not a unittest/pytest case despite the name

    def __init__(self, directory, hostnames=()):
        self.directory = directory
        os.makedirs(directory, exist_ok=True)
        names = list(DEFAULT_HOSTNAMES)
        names += [h for h in hostnames if h not in names]
        self.hostnames = tuple(names)
        self.ca_key = os.path.join(directory, "ca.key")
        self.ca_cert = os.path.join(directory, "ca.pem")
        self.server_key = os.path.join(directory, "server.key")
        self.server_cert = os.path.join(directory, "server.pem")
        self.bundle = None
        self.system_bundle_copy = None
        self._make()

    def _make(self):
        d = self.directory
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
                 "-subj", "/O=Quorvale tests/CN=Quorvale Test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=d)
        _openssl("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr",
                 "-subj", f"/O=Quorvale tests/CN={self.hostnames[0]}", cwd=d)
        sans = ",".join([f"DNS:{h}" for h in self.hostnames] + ["IP:127.0.0.1", "IP:::1"])
        with open(os.path.join(d, "server.ext"), "w") as f:
            f.write(f"subjectAltName={sans}\n"
                    "basicConstraints=critical,CA:FALSE\n"
                    "keyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=serverAuth\n")
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-set_serial", "0x" + secrets.token_hex(12), "-days", "2",
                 "-extfile", "server.ext", "-out", "server.pem", cwd=d)

    def write_bundle(self, system_bundle=SYSTEM_BUNDLE):
        """Write system CAs + the test CA to bundle.pem; keep a copy of the system-only bundle."""
        with open(system_bundle, "rb") as f:
            system = f.read()
        with open(self.ca_cert, "rb") as f:
            ours = f.read()
        self.system_bundle_copy = os.path.join(self.directory, "system-only.pem")
        with open(self.system_bundle_copy, "wb") as f:
            f.write(system)
        self.bundle = os.path.join(self.directory, "bundle.pem")
        with open(self.bundle, "wb") as f:
            f.write(system if system.endswith(b"\n") or not system else system + b"\n")
            f.write(b"# Quorvale Test CA\n" + ours)
        os.chmod(self.bundle, 0o644)
        return self.bundle

    def server_context(self):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(self.server_cert, self.server_key)
        ctx.set_alpn_protocols(["http/1.1"])
        return ctx
