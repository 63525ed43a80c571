#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the update tests.

update_tls_server.py DIR: makes a self-signed certificate for 127.0.0.1 and localhost in DIR
(cert.pem, key.pem), answers GET /secure with 200 "secure", GET /redirect?to=ADDRESS with a
302 to that address, and anything else with 404, prints its port on one line and runs until
its standard input closes.

update_tls_server.py DIR --files: the same for a test under Wine, which cannot reach this
program's standard streams: the port goes into DIR/port, and the server runs until a file
DIR/stop appears, DIR goes away, or five minutes have passed.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/redirect":
            self.send_response(302)
            self.send_header("Location", urllib.parse.parse_qs(query)["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        found = self.path.split("?")[0] == "/secure"
        body = b"secure" if found else b"not found"
        self.send_response(200 if found else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    folder = sys.argv[1]
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    files = "--files" in sys.argv[2:]
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = str(server.server_address[1])
    if files:
        with open(os.path.join(folder, "port.tmp"), "w") as f:
            f.write(port + "\n")
        os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
        deadline = time.monotonic() + 300
        stop = os.path.join(folder, "stop")
        while os.path.isdir(folder) and not os.path.exists(stop) and time.monotonic() < deadline:
            time.sleep(0.05)
    else:
        print(port, flush=True)
        sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
