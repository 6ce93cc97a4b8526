"""A DICOMweb server stub for what Orthanc does not do (standard library only).

Started as: python3 dicomweb_stub.py PORT FOLDER [CERT KEY]. Answers come from FOLDER/routes.json,
read again on every request, so a test can change them while the stub runs:
  {"/path?query": {"status": 200, "headers": [["Name", "value"]], "body": "text",
                   "body_file": "path", "body_base64": "...", "sleep": 0.0, "stall_after": 10}}
A key without "?" matches the path with any query. Unknown paths answer 404. Every request is
appended to FOLDER/requests.log as one JSON line with its path (and query) and Accept header.
With CERT and KEY the stub speaks TLS.
"""
import base64
import json
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[2]


def routes():
    try:
        with open(os.path.join(FOLDER, "routes.json"), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        line = json.dumps({"path": self.path, "accept": self.headers.get("Accept", "")})
        with open(os.path.join(FOLDER, "requests.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    def do_GET(self):
        self.record()
        table = routes()
        route = table.get(self.path) or table.get(self.path.split("?")[0])
        if route is None:
            body = b"no such route"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        time.sleep(float(route.get("sleep", 0)))
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        elif "body_base64" in route:
            body = base64.b64decode(route["body_base64"])
        else:
            body = route.get("body", "").encode("utf-8")
        status = int(route.get("status", 200))
        self.send_response(status)
        for name, value in route.get("headers", []):
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        stall = route.get("stall_after")
        if stall is not None:
            # A part of the body, then silence: the client's receive time-out must end it.
            self.wfile.write(body[:int(stall)])
            self.wfile.flush()
            time.sleep(float(route.get("stall_seconds", 30)))
            self.close_connection = True
            return
        if status != 204 and body:
            self.wfile.write(body)


if __name__ == "__main__":
    server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()
