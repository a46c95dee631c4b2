#!/usr/bin/env python3
"""Client of the program's command socket, for the tests.

Usage: pipe_client.py SOCKET STEP...
Steps:
  cN              open connection N
  sN:HEX          send the bytes on connection N
  rN:MS           read on N until MS ms pass without data or the peer closes;
                  prints "rN:HEX" and, when the peer closed, ":eof"
  eN:MS           wait up to MS ms for connection N to be closed by the peer;
                  prints "eN:closed" or "eN:open"
  xN              close connection N
  w:MS            sleep
  loop:COUNT:HEX:HEXREPLY
                  COUNT times: connect, send, read until the reply is complete,
                  close; prints "loop:ok" or "loop:fail:I:HEX"
"""
import select
import socket
import sys
import time


def read_until_idle(sock, ms):
    data = b""
    closed = False
    while True:
        ready, _, _ = select.select([sock], [], [], ms / 1000.0)
        if not ready:
            break
        chunk = sock.recv(65536)
        if not chunk:
            closed = True
            break
        data += chunk
    return data, closed


def main():
    path = sys.argv[1]
    conns = {}
    out = []
    for step in sys.argv[2:]:
        if step.startswith("loop:"):
            _, count, hexreq, hexrep = step.split(":")
            req = bytes.fromhex(hexreq)
            rep = bytes.fromhex(hexrep)
            result = "loop:ok"
            for i in range(int(count)):
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                s.sendall(req)
                got = b""
                deadline = time.monotonic() + 5
                while len(got) < len(rep) and time.monotonic() < deadline:
                    ready, _, _ = select.select([s], [], [], 0.5)
                    if ready:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        got += chunk
                s.close()
                if got != rep:
                    result = "loop:fail:%d:%s" % (i, got.hex())
                    break
            out.append(result)
            continue
        if step.startswith("w:"):
            time.sleep(int(step[2:]) / 1000.0)
            continue
        kind, rest = step[0], step[1:]
        num, _, arg = rest.partition(":")
        if kind == "c":
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(path)
            conns[num] = s
        elif kind == "s":
            conns[num].sendall(bytes.fromhex(arg))
        elif kind == "r":
            data, closed = read_until_idle(conns[num], int(arg))
            out.append("r%s:%s%s" % (num, data.hex(), ":eof" if closed else ""))
        elif kind == "e":
            _, closed = read_until_idle(conns[num], int(arg))
            out.append("e%s:%s" % (num, "closed" if closed else "open"))
        elif kind == "x":
            conns.pop(num).close()
    for s in conns.values():
        s.close()
    print("\n".join(out))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
