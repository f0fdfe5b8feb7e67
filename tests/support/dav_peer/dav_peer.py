#!/usr/bin/env python3
"""A small WebDAV server on 127.0.0.1 for tests: the peer outside the system.

It serves one store collection, /dav/, holding the document DB!1000.1
(Letter.pdf) in the layout the connector reads, and writes one line per
request to the log file: "METHOD PATH AUTHORIZATION" ("-" when the request
carried no Authorization header). Its port goes to standard output.

  --login USER:PASSWORD  every request must carry this Basic login (401 otherwise)
  --endless              GET of the document sends bytes without end, far past
                         the length its PROPFIND announces
  --damaged              GET of the document sends other bytes of its length
"""
import argparse
import base64
import hashlib
import http.server
import sys
from email.utils import formatdate
from xml.sax.saxutils import escape

CONTENT = b"%PDF-1.4 the letter\n"
NS = "urn:zentrik:dms"

# path -> (is collection, dead properties)
TREE = {
    "/dav/": (True, {}),
    "/dav/DB/": (True, {}),
    "/dav/DB/1000/": (True, {}),
    "/dav/DB/1000/1/": (True, {
        "complete": "1", "customer": "7", "author": "someone", "folder": "Clients/7", "related": "",
        "created": "2026-01-01T00:00:00Z", "sha256": hashlib.sha256(CONTENT).hexdigest()}),
    "/dav/DB/1000/1/Letter.pdf": (False, {}),
}


def response_xml(path):
    collection, dead = TREE[path]
    props = "<D:resourcetype>%s</D:resourcetype>" % ("<D:collection/>" if collection else "")
    props += "<D:getlastmodified>%s</D:getlastmodified>" % formatdate(usegmt=True)
    if not collection:
        props += "<D:getcontentlength>%d</D:getcontentlength>" % len(CONTENT)
    for name, value in dead.items():
        props += "<Z:%s>%s</Z:%s>" % (name, escape(value), name)
    return ("<D:response><D:href>%s</D:href><D:propstat><D:prop>%s</D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" % (path, props))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(self.server.log_path, "a") as log:
            log.write("%s %s %s\n" % (self.command, self.path, self.headers.get("Authorization", "-")))

    def answer(self, status, body=b"", content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def allowed(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length:
            self.rfile.read(length)
        self.record()
        if self.server.login is None:
            return True
        expected = "Basic " + base64.b64encode(self.server.login.encode()).decode()
        if self.headers.get("Authorization") == expected:
            return True
        self.answer(401, b"login needed", extra=[("WWW-Authenticate", 'Basic realm="dms"')])
        return False

    def do_PROPFIND(self):
        if not self.allowed():
            return
        path = self.path if self.path in TREE or not (self.path + "/") in TREE else self.path + "/"
        if path not in TREE:
            return self.answer(404, b"not found")
        paths = [path]
        if self.headers.get("Depth", "infinity") != "0" and TREE[path][0]:
            paths += [p for p in TREE if p != path and p.startswith(path)
                      and "/" not in p[len(path):].rstrip("/")]
        body = ('<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:" xmlns:Z="%s">%s'
                "</D:multistatus>" % (NS, "".join(response_xml(p) for p in paths))).encode()
        self.answer(207, body, "application/xml; charset=utf-8")

    def do_GET(self):
        if not self.allowed():
            return
        if self.path != "/dav/DB/1000/1/Letter.pdf":
            return self.answer(404, b"not found")
        if self.server.damaged:
            return self.answer(200, CONTENT.upper(), "application/pdf")
        if not self.server.endless:
            return self.answer(200, CONTENT, "application/pdf")
        # No length and no end: only the client can stop this.
        self.send_response(200)
        self.send_header("Content-Type", "application/pdf")
        self.send_header("Connection", "close")
        self.end_headers()
        chunk = b"z" * 65536
        try:
            while True:
                self.wfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def refuse(self):
        if self.allowed():
            self.answer(403, b"this server only serves its fixed tree")

    do_PUT = do_MKCOL = do_MOVE = do_PROPPATCH = do_DELETE = refuse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--login")
    parser.add_argument("--endless", action="store_true")
    parser.add_argument("--damaged", action="store_true")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = options.log
    server.login = options.login
    server.endless = options.endless
    server.damaged = options.damaged
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
