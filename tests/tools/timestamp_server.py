#!/usr/bin/env python3
"""A local time-stamp authority for the signing tests, with openssl:
  /        RFC 3161: each request is answered by `openssl ts -reply` with the
           given configuration;
  /legacy  the older Authenticode protocol: the request (base64) carries the
           signature to stamp; the answer (base64) is SignedData over those
           bytes by the authority's certificate, with the signing time,
           made by `openssl cms -sign`;
  /other   RFC 3161, but the token stamps another imprint than the one asked
           for (its last byte changed): a timestamp of another signature.
Listens on 127.0.0.1 on a free port, which it writes to PORT-FILE once it
accepts connections.

usage: timestamp_server.py OPENSSL-CONFIG PORT-FILE
"""
import base64
import configparser
import http.server
import os
import subprocess
import sys
import tempfile


def der_contents(data, at):
    """The (contents start, contents end) of the DER element at `at`."""
    length = data[at + 1]
    start = at + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[start:start + count], "big")
        start += count
    return start, start + length


def stamped_bytes(request):
    """TimeStampRequest { OID, ContentInfo { OID, [0] { OCTET STRING } } }."""
    at = der_contents(request, 0)[0]
    at = der_contents(request, at)[1]  # past the request's OID
    info = der_contents(request, at)[0]
    at = der_contents(request, info)[1]  # past the content's OID
    octets = der_contents(request, at)[0]
    start, stop = der_contents(request, octets)
    return request[start:stop]


def other_imprint(request):
    """TimeStampReq { version, MessageImprint { algorithm, OCTET STRING } ... }
    with the imprint's last byte changed."""
    at = der_contents(request, 0)[0]
    at = der_contents(request, at)[1]  # past the version
    imprint = der_contents(request, at)[0]
    at = der_contents(request, imprint)[1]  # past the algorithm
    stop = der_contents(request, at)[1]
    changed = bytearray(request)
    changed[stop - 1] ^= 0xFF
    return bytes(changed)


def authority():
    config = configparser.ConfigParser()
    config.read(sys.argv[1])
    section = config["tsa_config"]
    return section["signer_cert"], section["signer_key"]


def openssl(*args):
    done = subprocess.run(["openssl", *args], capture_output=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode(errors="replace"))
    return done.returncode == 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        legacy = self.path == "/legacy"
        with tempfile.TemporaryDirectory() as work:
            if legacy:
                body = self.legacy(work, base64.b64decode(request))
            elif self.path == "/other":
                body = self.rfc3161(work, other_imprint(request))
            else:
                body = self.rfc3161(work, request)
        if body is None:
            self.send_error(500)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream" if legacy
                         else "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def rfc3161(self, work, request):
        query = os.path.join(work, "request.tsq")
        reply = os.path.join(work, "reply.tsr")
        with open(query, "wb") as f:
            f.write(request)
        if not openssl("ts", "-reply", "-config", sys.argv[1], "-queryfile", query,
                       "-out", reply):
            return None
        with open(reply, "rb") as f:
            return f.read()

    def legacy(self, work, request):
        content = os.path.join(work, "stamped")
        reply = os.path.join(work, "reply.p7")
        with open(content, "wb") as f:
            f.write(stamped_bytes(request))
        certificate, key = authority()
        if not openssl("cms", "-sign", "-binary", "-nodetach", "-md", "sha256",
                       "-in", content, "-signer", certificate, "-inkey", key,
                       "-outform", "DER", "-out", reply):
            return None
        with open(reply, "rb") as f:
            return base64.b64encode(f.read())

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
