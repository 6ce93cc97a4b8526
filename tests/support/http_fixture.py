"""A scriptable HTTP server for the DICOMweb requester's tests (standard library only).

Started as: python3 http_fixture.py PORT. Each path chooses an answer; see ROUTES below.
/expected/<case> answers the parts that Python's email package finds in a multipart case,
as a JSON list of hex strings, so that the client's splitter is checked against another reader.
"""
import email.parser
import email.policy
import json
import re
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BIN1 = bytes(range(256)) + b"\r\n--not-the-boundary\r\n"
BIN2 = b"second part\r\nwith lines\r\n"

MULTIPART = {
    # name: (content type header, body)
    "two": ('multipart/related; type="application/dicom"; boundary=abcXYZ',
            b"--abcXYZ\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN1 +
            b"\r\n--abcXYZ\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN2 +
            b"\r\n--abcXYZ--\r\n"),
    "quoted": ('multipart/related; BOUNDARY= "Mixed-Case_42" ; type="application/dicom"',
               b"--Mixed-Case_42\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN2 +
               b"\r\n--Mixed-Case_42--\r\n"),
    "preamble": ('multipart/related; boundary=b1',
                 b"preamble line\r\n--b1\r\nContent-Type: application/octet-stream\r\nX-A: 1\r\n\r\n" + BIN1 +
                 b"\r\n--b1--\r\nepilogue\r\n"),
    "empty": ('multipart/related; boundary=e1',
              b"--e1\r\n\r\n\r\n--e1\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN2 +
              b"\r\n--e1--\r\n"),
    "noclose": ('multipart/related; boundary=b2',
                b"--b2\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN2 + b"\r\n--b2\r\n"),
    "cutlast": ('multipart/related; boundary=b3',
                b"--b3\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN2 +
                b"\r\n--b3\r\nContent-Type: application/octet-stream\r\n\r\n" + BIN1),
}


def expected_parts(case):
    content_type, body = MULTIPART[case]
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    return [part.get_payload(decode=True).hex() for part in message.get_payload()]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        query = self.path.split("?")[1] if "?" in self.path else ""
        route = parts[0]
        if route == "echo":
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            data = {"method": self.command, "path": self.path,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body.decode("latin-1")}
            self.answer(200, json.dumps(data).encode(), [("Content-Type", "application/json")])
        elif route == "json":
            self.answer(200, b'[{"0020000D":{"vr":"UI","Value":["1.2.3"]}}]',
                        [("Content-Type", "application/dicom+json")])
        elif route == "status":
            status = int(parts[1])
            self.answer(status, b"" if status == 204 else b"status body", length=status != 204)
        elif route == "warning":
            self.answer(200, b"[]", [("Warning", parts[1] + " fixture There are 25 additional results")])
        elif route == "pages":
            # A search that never ends: /pages/<n>/... answers n studies on every page, each
            # page saying more results follow. Sent in one write, so that a thousand pages
            # wait on no delayed acknowledgement.
            study = b'{"0020000D":{"vr":"UI","Value":["1.2.3"]}}'
            body = b"[" + b",".join([study] * int(parts[1])) + b"]"
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/dicom+json\r\n"
                             b'Warning: 299 fixture "There are 25 additional results"\r\n'
                             b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        elif route == "location":
            self.answer(201, b"{}", [("Location", "http://127.0.0.1/studies/1.2.3")])
        elif route == "zero-length":
            self.answer(200, b"", [("Content-Type", "application/dicom+json")])
        elif route == "big-length":
            # Claims far more than it sends, then closes: nothing may be allocated up front.
            self.send_response(200)
            self.send_header("Content-Length", "1500000000")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.close_connection = True
        elif route == "sized":
            # The query's count of bytes in a pattern that shows a misplaced piece, with its length.
            total = int(query or "0")
            self.answer(200, bytes((i * 7) % 251 for i in range(total)))
        elif route == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Content-Type", "application/dicom+json")
            self.end_headers()
            for piece in (b"[1,", b"2,", b"3]"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif route == "multipart":
            content_type, body = MULTIPART[parts[1]]
            self.answer(200, body, [("Content-Type", content_type)])
        elif route == "pieces":
            # A multipart case in chunks of the query's size: the client gets it piece by piece,
            # with delimiters cut across pieces.
            content_type, body = MULTIPART[parts[1]]
            size = int(query or "1")
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Content-Type", content_type)
            self.end_headers()
            self.wfile.write(b"".join(b"%x\r\n%s\r\n" % (len(body[at:at + size]), body[at:at + size])
                                      for at in range(0, len(body), size)) + b"0\r\n\r\n")
        elif route == "expected":
            self.answer(200, json.dumps(expected_parts(parts[1])).encode())
        elif route == "endless":
            # An answer that keeps coming: the query's count of bytes (its leading digits, so
            # that a client may append its own path and query), chunked, with no length.
            total = int(re.match(r"[0-9]*", query).group() or "0")
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Content-Type", "application/dicom+json")
            self.end_headers()
            piece = b"x" * 65536
            try:
                while total > 0:
                    chunk = piece[:min(total, len(piece))]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                    total -= len(chunk)
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif route == "stall-headers":
            time.sleep(float(query or "5"))
            self.answer(200, b"late")
        elif route == "stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(float(query or "5"))
            self.close_connection = True
        else:
            self.answer(404, b"no such route")


if __name__ == "__main__":
    server = ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.daemon_threads = True
    print("ready", flush=True)
    server.serve_forever()
