#!/usr/bin/env python3
"""A scripted DICOM peer (acceptor) for one association, for what the real tools will not do.

    dicom_peer.py PORT SCENARIO RECORD

It listens on 127.0.0.1:PORT, accepts one association and plays SCENARIO; every byte it
receives is appended to RECORD. PDUs are packed with struct, data sets in Implicit VR Little
Endian."""
import socket
import struct
import sys
import time

IMPLICIT = b"1.2.840.10008.1.2"


def even(b, pad=b" "):
    return b + pad if len(b) % 2 else b


def element(group, elem, value):
    return struct.pack("<HHI", group, elem, len(value)) + value


def dataset(*elements):
    return b"".join(element(g, e, v) for g, e, v in sorted(elements))


def command(*elements):
    body = dataset(*elements)
    return element(0, 0, struct.pack("<I", len(body))) + body


def us(value):
    return struct.pack("<H", value)


def pdv(ctx, control, data):
    return struct.pack(">IBB", len(data) + 2, ctx, control) + data


def pdu(kind, body):
    return struct.pack(">BBI", kind, 0, len(body)) + body


class Peer:
    def __init__(self, port, record):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("127.0.0.1", port))
        server.listen(1)
        open(record, "wb").close()  # tells the test that the peer listens
        self.conn, _ = server.accept()
        server.close()
        self.record = open(record, "ab", buffering=0)

    def read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.conn.recv(n - len(data))
            if not chunk:
                raise EOFError
            self.record.write(chunk)
            data += chunk
        return data

    def read_pdu(self):
        kind, _, length = struct.unpack(">BBI", self.read(6))
        return kind, self.read(length)

    def send(self, data):
        self.conn.sendall(data)

    def drain(self):
        """Records everything until the client closes."""
        try:
            while True:
                self.read(1)
        except (EOFError, OSError):
            pass

    def read_message(self):
        """Reads P-DATA PDUs until a command (and its data set, when it has one) is complete."""
        cmd, data, ctx, want_data = b"", b"", 1, None
        while True:
            kind, body = self.read_pdu()
            if kind != 4:
                return kind, None, None, None
            offset = 0
            while offset < len(body):
                length, ctx, control = struct.unpack(">IBB", body[offset:offset + 6])
                fragment = body[offset + 6:offset + 4 + length]
                offset += 4 + length
                if control & 1:
                    cmd += fragment
                    if control & 2:
                        want_data = b"\x01\x01" not in cmd  # data set type 0x0101: none
                        if not want_data:
                            return 4, ctx, cmd, None
                else:
                    data += fragment
                    if control & 2:
                        return 4, ctx, cmd, data


def associate_ac(rq, results=None, user_info=True, max_length=16384, bad_subitem=False, syntax=IMPLICIT,
                 user_tail=b"", tail=b""):
    """An A-ASSOCIATE-AC answering every context of the RQ (result 0 unless results says); user_tail
    ends the user information item's value, tail the PDU's."""
    fixed = rq[:68]
    items = b""
    offset = 68
    while offset < len(rq):
        kind, length = rq[offset], struct.unpack(">H", rq[offset + 2:offset + 4])[0]
        value = rq[offset + 4:offset + 4 + length]
        if kind == 0x10:
            items += rq[offset:offset + 4 + length]
        elif kind == 0x20:
            ctx = value[0]
            result = (results or {}).get(ctx, 0)
            sub = struct.pack(">BBH", 0x40, 0, len(syntax)) + syntax
            items += struct.pack(">BBH", 0x21, 0, 4 + len(sub)) + bytes([ctx, 0, result, 0]) + sub
        offset += 4 + length
    if user_info:
        uid = b"1.2.3.4"
        sub = struct.pack(">BBHI", 0x51, 0, 4, max_length)
        sub += struct.pack(">BBH", 0x52, 0, len(uid) + (40 if bad_subitem else 0)) + uid + user_tail
        items += struct.pack(">BBH", 0x50, 0, len(sub)) + sub
    return pdu(2, fixed + items + tail)


def find_rsp(status, comment=None):
    elements = [(0, 0x0002, b"1.2.840.10008.5.1.4.1.2.2.1\x00"), (0, 0x0100, us(0x8020)),
                (0, 0x0120, us(1)), (0, 0x0800, us(0x0101 if status in (0, 0xA700, 0xB000) else 0x0000)),
                (0, 0x0900, us(status))]
    if comment is not None:
        elements.append((0, 0x0902, even(comment)))
    return command(*elements)


def move_rsp(status, counts=None, comment=None):
    elements = [(0, 0x0002, b"1.2.840.10008.5.1.4.1.2.2.2\x00"), (0, 0x0100, us(0x8021)),
                (0, 0x0120, us(1)), (0, 0x0800, us(0x0101)), (0, 0x0900, us(status))]
    for tag, value in zip((0x1020, 0x1021, 0x1022, 0x1023), counts or ()):
        elements.append((0, tag, us(value)))
    if comment is not None:
        elements.append((0, 0x0902, even(comment)))
    return command(*elements)


def store_rsp(status):
    return command((0, 0x0002, b"1.2.840.10008.5.1.4.1.1.7\x00"), (0, 0x0100, us(0x8001)), (0, 0x0120, us(1)),
                   (0, 0x0800, us(0x0101)), (0, 0x0900, us(status)))


def store(peer, scenario):
    """Answers every C-STORE with the scenario's status, or never ("store-silent")."""
    kind, ctx, _, _ = peer.read_message()
    if scenario == "store-silent":
        time.sleep(20)
        return
    if scenario == "store-dribble":
        # The answer one byte at a time, each well within the receive time-out, for longer
        # than any bound of a test.
        deadline = time.time() + 8
        for byte in pdu(4, pdv(ctx, 3, store_rsp(0))) * 100:
            if time.time() > deadline:
                break
            peer.send(bytes([byte]))
            time.sleep(0.1)
        return
    status = int(scenario.split("-")[1], 16)
    while kind == 4:
        peer.send(pdu(4, pdv(ctx, 3, store_rsp(status))))
        kind, ctx, _, _ = peer.read_message()
    if kind == 5:
        peer.send(pdu(6, b"\x00\x00\x00\x00"))


def study(uid, name=b"DOE^JOHN"):
    return dataset((0x0008, 0x0052, b"STUDY "), (0x0010, 0x0010, even(name)),
                   (0x0020, 0x000D, even(uid, b"\x00")))


def image(series, sop, frames=None):
    elements = [(0x0008, 0x0018, even(sop, b"\x00")), (0x0008, 0x0052, b"IMAGE "),
                (0x0020, 0x000E, even(series, b"\x00"))]
    if frames:
        elements.append((0x0028, 0x0008, even(frames)))
    return dataset(*elements)


def pending_then(peer, answers, final):
    for answer in answers:
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF00)) + pdv(1, 2, answer)))
    peer.send(pdu(4, pdv(1, 3, final)))


def release(peer):
    kind, _ = peer.read_pdu()
    if kind == 5:
        peer.send(pdu(6, b"\x00\x00\x00\x00"))


def run(scenario, peer):
    kind, rq = peer.read_pdu()
    if scenario == "reject":
        peer.send(pdu(3, b"\x00\x01\x01\x03"))
        return
    if scenario == "reject-context":
        peer.send(associate_ac(rq, results={1: 3}))
        return
    if scenario == "subitem-past":
        peer.send(associate_ac(rq, bad_subitem=True))
        return
    if scenario == "subitem-header-past":
        peer.send(associate_ac(rq, user_tail=b"\x55\x00"))
        return
    if scenario == "item-header-past":
        peer.send(associate_ac(rq, tail=b"\x50\x00"))
        return
    if scenario == "item-past":
        peer.send(associate_ac(rq, tail=struct.pack(">BBH", 0x55, 0, 40) + b"x"))
        return
    if scenario == "ac-length-past":
        ac = associate_ac(rq)
        peer.send(ac[:2] + struct.pack(">I", len(ac) - 6 + 100) + ac[6:])
        return
    if scenario == "huge-length":
        peer.send(associate_ac(rq))
        peer.read_message()
        peer.send(struct.pack(">BBI", 4, 0, 0xFFFFFFF0) + b"\x00" * 64)
        return
    if scenario == "huge-control":
        peer.send(struct.pack(">BBI", 2, 0, 70000) + b"\x00" * 64)
        return
    peer.send(associate_ac(rq, user_info=scenario != "no-user-info",
                           syntax=b"1.2.840.10008.1.2.2" if scenario == "big-endian" else IMPLICIT))
    if scenario == "silence":
        time.sleep(3)
        return
    if scenario == "bulk":
        # The client sends one message of its own; record it and release.
        peer.read_message()
        release(peer)
        return
    if scenario.startswith("store-"):
        store(peer, scenario)
        return
    if scenario in ("no-user-info", "big-endian"):
        peer.read_message()
        answer = study(b"1.2.3")
        if scenario == "big-endian":  # explicit VR big endian answer
            answer = (struct.pack(">HH", 0x0008, 0x0052) + b"CS" + struct.pack(">H", 6) + b"STUDY " +
                      struct.pack(">HH", 0x0020, 0x000D) + b"UI" + struct.pack(">H", 6) + b"1.2.3\x00")
        pending_then(peer, [answer], find_rsp(0))
        release(peer)
        return
    peer.read_message()
    if scenario == "ok":
        pending_then(peer, [study(b"1.2.3.1"), study(b"1.2.3.2")], find_rsp(0))
        release(peer)
    elif scenario == "ff01":
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF01)) + pdv(1, 2, study(b"1.2.3.9"))))
        peer.send(pdu(4, pdv(1, 3, find_rsp(0))))
        release(peer)
    elif scenario.startswith("status-"):
        status = int(scenario.split("-")[1], 16)
        comment = b"Out of resources" if scenario.endswith("-comment") else None
        peer.send(pdu(4, pdv(1, 3, find_rsp(status, comment))))
    elif scenario == "several-pdvs":
        # Two whole answers and the final status in one PDU.
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF00)) + pdv(1, 2, study(b"1.2.3.1")) +
                      pdv(1, 3, find_rsp(0xFF00)) + pdv(1, 2, study(b"1.2.3.2")) + pdv(1, 3, find_rsp(0))))
        release(peer)
    elif scenario == "fragments":
        data = study(b"1.2.3.77", b"FRAGMENTED^NAME")
        third = len(data) // 3
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF00))))
        peer.send(pdu(4, pdv(1, 0, data[:third])))
        peer.send(pdu(4, pdv(1, 0, data[third:2 * third])))
        peer.send(pdu(4, pdv(1, 2, data[2 * third:])))
        peer.send(pdu(4, pdv(1, 3, find_rsp(0))))
        release(peer)
    elif scenario == "fragment-then-pdv":
        # A fragment that is not the last, followed in the same PDU by the rest.
        data = study(b"1.2.3.78")
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF00)) + pdv(1, 0, data[:10]) + pdv(1, 2, data[10:]) +
                      pdv(1, 3, find_rsp(0))))
        release(peer)
    elif scenario == "fragment-other-kind":
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF00)) + pdv(1, 0, b"\x08\x00") + pdv(1, 3, find_rsp(0))))
    elif scenario == "pdv-short":
        peer.send(pdu(4, struct.pack(">IBB", 1, 1, 3)))
    elif scenario == "pdv-past":
        peer.send(pdu(4, struct.pack(">IBB", 400, 1, 3) + b"\x00" * 8))
    elif scenario == "type8":
        peer.send(pdu(8, b"\x00\x00\x00\x00"))
    elif scenario == "abort":
        peer.send(pdu(7, b"\x00\x00\x02\x00"))
    elif scenario == "studies-past":
        # One study more than an answer may hold (100,000), then success: a peer that would go
        # on without end.
        answers = b"".join(pdu(4, pdv(1, 3, find_rsp(0xFF00)) + pdv(1, 2, study(b"1.2.3.%d" % n)))
                           for n in range(100001))
        peer.send(answers + pdu(4, pdv(1, 3, find_rsp(0))))
        release(peer)
    elif scenario == "message-past":
        # One answer of a name just longer than a message may be (64 MiB), in fragments that
        # each fit the client's PDU.
        name = b"N" * (64 * 1024 * 1024 + 2)
        data = study(b"1.2.3.5", name)
        step = 16000
        peer.send(pdu(4, pdv(1, 3, find_rsp(0xFF00))))
        for at in range(0, len(data), step):
            peer.send(pdu(4, pdv(1, 2 if at + step >= len(data) else 0, data[at:at + step])))
        peer.send(pdu(4, pdv(1, 3, find_rsp(0))))
        release(peer)
    elif scenario == "frames-past":
        # One image whose frames would be more image records than an answer may make (500,000).
        pending_then(peer, [image(b"1.9.1", b"1.9.1.1"), image(b"1.9.1", b"1.9.1.2", b"500000")], find_rsp(0))
        release(peer)
    elif scenario == "images":
        answers = [image(b"1.9.1", b"1.9.1.1"), image(b"1.9.1", b"1.9.1.2"), image(b"1.9.2", b"1.9.2.1"),
                   image(b"1.9.1", b"1.9.1.3", b"5")]
        pending_then(peer, answers, find_rsp(0))
        release(peer)
    elif scenario == "move":
        for remaining, completed in ((3, 1), (2, 2), (1, 3), (0, 4)):
            peer.send(pdu(4, pdv(1, 3, move_rsp(0xFF00, (remaining, completed, 0, 0)))))
        peer.send(pdu(4, pdv(1, 3, move_rsp(0, (0, 4, 0, 0)))))
        release(peer)
    elif scenario == "move-B000":
        peer.send(pdu(4, pdv(1, 3, move_rsp(0xB000, (0, 3, 1, 0)))))
    elif scenario == "move-A702":
        peer.send(pdu(4, pdv(1, 3, move_rsp(0xA702))))
    elif scenario in ("dribble", "move-dribble"):
        # Pending answers one byte at a time, each well within the receive time-out, for
        # longer than any bound of a test; then the peer closes.
        rsp = move_rsp(0xFF00, (3, 1, 0, 0)) if scenario == "move-dribble" else find_rsp(0xFF00)
        stream = pdu(4, pdv(1, 3, rsp)) * 100
        deadline = time.time() + 8
        try:
            for byte in stream:
                if time.time() > deadline:
                    break
                peer.send(bytes([byte]))
                time.sleep(0.1)
        except OSError:
            pass


def main():
    port, scenario, record = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    peer = Peer(port, record)
    try:
        run(scenario, peer)
    except (EOFError, OSError):
        pass
    peer.conn.settimeout(5)
    peer.drain()


if __name__ == "__main__":
    main()
