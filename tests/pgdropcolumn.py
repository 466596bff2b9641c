#!/usr/bin/env python3
"""Someone in the middle of a PostgreSQL connection, for the tests of answers of another shape than
asked: it takes connections on loopback and relays each to the server, refusing TLS itself (as anyone
on the way can when the client only prefers it), and narrows the reads that show a column it is told
of: a row description naming that column loses its LAST field, and each row after it, up to the
command's end, the same field. Everything else passes unchanged.

    pgdropcolumn.py --server-port N --column NAME

Prints "port N" once listening. Ends by itself 20 seconds after its last connection closed, or
when killed.
"""

import argparse
import socket
import struct
import sys
import threading

SSL_REQUEST, GSSENC_REQUEST = 80877103, 80877104
ROW_DESCRIPTION, DATA_ROW, COMMAND_COMPLETE, ERROR, READY = b"T", b"D", b"C", b"E", b"Z"


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError("closed")
        data += chunk
    return data


def fields_of(body):
    """A row description's fields, each as its raw bytes, and their names."""
    count, i = struct.unpack(">h", body[:2])[0], 2
    raw, names = [], []
    for _ in range(count):
        end = body.index(b"\x00", i)
        names.append(body[i:end].decode("utf-8", "replace"))
        raw.append(body[i:end + 1 + 18])  # name, table oid, column, type oid, size, modifier, format
        i = end + 1 + 18
    return raw, names


def without_last_value(body):
    count, i = struct.unpack(">h", body[:2])[0], 2
    values = []
    for _ in range(count):
        length = struct.unpack(">i", body[i:i + 4])[0]
        size = 4 + max(length, 0)
        values.append(body[i:i + size])
        i += size
    return struct.pack(">h", count - 1) + b"".join(values[:-1])


def message(kind, body):
    return kind + struct.pack(">i", len(body) + 4) + body


def server_to_client(server, client, column):
    narrowing = False
    while True:
        kind = read_exact(server, 1)
        body = read_exact(server, struct.unpack(">i", read_exact(server, 4))[0] - 4)
        if kind == ROW_DESCRIPTION:
            raw, names = fields_of(body)
            narrowing = column in names and len(raw) > 0
            if narrowing:
                body = struct.pack(">h", len(raw) - 1) + b"".join(raw[:-1])
        elif kind == DATA_ROW and narrowing:
            body = without_last_value(body)
        elif kind in (COMMAND_COMPLETE, ERROR, READY):
            narrowing = False
        client.sendall(message(kind, body))


def client_to_server(client, server):
    while True:
        data = client.recv(65536)
        if not data:
            raise EOFError("closed")
        server.sendall(data)


def relay(client, server_port, column):
    server = socket.create_connection(("127.0.0.1", server_port))
    try:
        # The start-up messages have no type byte. Encryption is refused here, not by the server.
        while True:
            head = read_exact(client, 8)
            length, code = struct.unpack(">ii", head)
            rest = read_exact(client, length - 8)
            if code in (SSL_REQUEST, GSSENC_REQUEST):
                client.sendall(b"N")
                continue
            server.sendall(head + rest)
            break
        back = threading.Thread(target=guarded, args=(server_to_client, server, client, column), daemon=True)
        back.start()
        guarded(client_to_server, client, server)
        back.join()
    except (EOFError, OSError):
        pass
    finally:
        client.close()
        server.close()


def guarded(work, *args):
    """Runs one direction; its end, either way, ends the other."""
    try:
        work(*args)
    except (EOFError, OSError, ValueError, struct.error):
        pass
    for sock in args[:2]:
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--column", required=True)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.settimeout(1)
    print("port %d" % listener.getsockname()[1], flush=True)
    relays, idle = [], 0
    while idle < 20:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            relays = [r for r in relays if r.is_alive()]
            idle = 0 if relays else idle + 1
            continue
        relays.append(threading.Thread(target=relay, args=(conn, args.server_port, args.column), daemon=True))
        relays[-1].start()
        idle = 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
