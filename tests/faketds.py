#!/usr/bin/env python3
"""A SQL Server stand-in for the encryption tests: it takes one connection on loopback, answers the
client's pre-login with the encryption it is told to, runs the TLS handshake inside pre-login
packets as TDS 7 does when asked to, reads the login packet, and closes without accepting it.

    faketds.py --encryption on|off|not-supported [--cert FILE --key FILE]

Prints "port N" once listening, then one line of JSON saying what the client sent and did:
    {"prelogin_encryption": 0, "tls": "none" | "done" | "failed: ...", "login": {"user": ..,
     "password": .., "database": .., "host": ..} | null}
and exits. Ends by itself after 20 seconds without a client.
"""

import argparse
import json
import socket
import ssl
import struct
import sys

PRELOGIN, REPLY, LOGIN7 = 0x12, 0x04, 0x10
ENCRYPTION = {"off": 0x00, "on": 0x01, "not-supported": 0x02}


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError("the client closed the connection")
        data += chunk
    return data


def read_packet(read):
    """One TDS message (its packets joined): its type and payload."""
    payload, kind = b"", None
    while True:
        header = read(8)
        kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
        payload += read(length - 8)
        if status & 0x01:
            return kind, payload


def packets(kind, payload, size=4096):
    out, chunk = b"", size - 8
    for i in range(0, max(len(payload), 1), chunk):
        part = payload[i:i + chunk]
        last = i + chunk >= len(payload)
        out += struct.pack(">BBHHBB", kind, 1 if last else 0, len(part) + 8, 0, 1, 0) + part
    return out


def prelogin_options(payload):
    options, i = {}, 0
    while payload[i] != 0xFF:
        token, offset, length = payload[i], *struct.unpack(">HH", payload[i + 1:i + 5])
        options[token] = payload[offset:offset + length]
        i += 5
    return options


def prelogin_reply(encryption):
    options = [(0x00, bytes([16, 0, 0x10, 0x00, 0, 0])), (0x01, bytes([encryption])), (0x02, b"\x00"),
               (0x04, b"\x00")]
    head_size = 5 * len(options) + 1
    head, data = b"", b""
    for token, value in options:
        head += struct.pack(">BHH", token, head_size + len(data), len(value))
        data += value
    return head + b"\xff" + data


def login_fields(payload):
    def text(index, scrambled=False):
        offset, length = struct.unpack("<HH", payload[36 + 4 * index:40 + 4 * index])
        raw = bytearray(payload[offset:offset + 2 * length])
        if scrambled:  # each byte's halves swapped, then XOR 0xA5
            raw = bytearray((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in raw)
        return raw.decode("utf-16-le")

    return {"host": text(0), "user": text(1), "password": text(2, True), "database": text(8)}


def serve(conn, args):
    report = {"prelogin_encryption": None, "tls": "none", "login": None}
    read = lambda n: read_exact(conn, n)
    kind, payload = read_packet(read)
    if kind != PRELOGIN:
        report["tls"] = "no pre-login"
        return report
    asked = prelogin_options(payload).get(0x01, b"\xff")[0]
    report["prelogin_encryption"] = asked
    answer = ENCRYPTION[args.encryption]
    conn.sendall(packets(REPLY, prelogin_reply(answer)))
    encrypted = answer == 0x01 or (answer == 0x00 and asked in (0x00, 0x01, 0x03))
    if asked == 0x02 or answer == 0x02:
        encrypted = False

    if encrypted:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.maximum_version = ssl.TLSVersion.TLSv1_2  # as SQL Server speaks it inside TDS 7
        context.load_cert_chain(args.cert, args.key)
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context.wrap_bio(incoming, outgoing, server_side=True)
        try:
            while True:
                try:
                    tls.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    pending = outgoing.read()
                    if pending:
                        conn.sendall(packets(PRELOGIN, pending))
                    _, data = read_packet(read)
                    incoming.write(data)
            pending = outgoing.read()
            if pending:
                conn.sendall(packets(PRELOGIN, pending))
        except (ssl.SSLError, EOFError) as e:
            report["tls"] = "failed: %s" % e
            return report
        report["tls"] = "done"

        def read_tls(n, buffer=bytearray()):
            while len(buffer) < n:
                try:
                    buffer += tls.read(65536)
                except ssl.SSLWantReadError:
                    data = conn.recv(65536)
                    if not data:
                        raise EOFError("the client closed the connection")
                    incoming.write(data)
            out = bytes(buffer[:n])
            del buffer[:n]
            return out

        read = read_tls

    try:
        kind, payload = read_packet(read)
    except (ssl.SSLError, EOFError):
        return report
    if kind == LOGIN7:
        report["login"] = login_fields(payload)
    return report


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--encryption", choices=ENCRYPTION, required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(20)
    print("port %d" % listener.getsockname()[1], flush=True)
    try:
        conn, _ = listener.accept()
    except socket.timeout:
        return 1
    conn.settimeout(20)
    try:
        report = serve(conn, args)
    except (EOFError, OSError) as e:
        report = {"error": str(e)}
    finally:
        conn.close()
    print(json.dumps(report), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
