#!/usr/bin/env python3
"""A loopback HTTP server for the update tests, bounded in time.

    http_server.py --root DIR --log FILE --port-file FILE --lifetime SECONDS [--tls-cert PEM --tls-key PEM]

Serves the files under DIR (404 for anything else) on 127.0.0.1 and a free
port, which it writes to --port-file. Special paths: /status/NNN/... answers
status NNN; /echo... answers with the request target as the body; /bytes/N
answers N bytes. Every request target is appended to --log. The server stops
by itself after --lifetime seconds. With --tls-cert and --tls-key it speaks
HTTPS with that certificate.
"""
import argparse
import http.server
import os
import ssl
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *_):
            pass

        def answer(self, status, body=b""):
            self.send_response(status)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            target = self.path.split("?", 1)[0].split("#", 1)[0]
            parts = target.split("/")
            if len(parts) > 2 and parts[1] == "status" and parts[2].isdigit():
                return self.answer(int(parts[2]), b"status " + parts[2].encode())
            if target.startswith("/echo"):
                return self.answer(200, self.path.encode())
            if len(parts) == 3 and parts[1] == "bytes" and parts[2].isdigit():
                return self.answer(200, b"z" * int(parts[2]))
            path = os.path.realpath(os.path.join(root, target.lstrip("/")))
            if not path.startswith(root + os.sep) or not os.path.isfile(path):
                return self.answer(404, b"not found")
            with open(path, "rb") as f:
                return self.answer(200, f.read())

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
