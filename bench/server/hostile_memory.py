#!/usr/bin/env python3
"""Peak memory of quendle-transcribe under one hostile upload.

Runs the service under /usr/bin/time -v, sends one attack, stops the service with SIGTERM and
prints the answer the attack got, how long it took, how long the service took to stop, and the
service's maximum resident set size as /usr/bin/time reports it.

    bench/server/hostile_memory.py build/default/src/server/quendle-transcribe ATTACK

ATTACK is one of: idle, gzip, chunked, no-length, slow, headers, long-audio.
"""
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

MIB = 1024 * 1024


def start(binary):
    proc = subprocess.Popen(["/usr/bin/time", "-v", binary, "--port", "0", "--workers", "1"],
                            stderr=subprocess.PIPE, text=True)
    log = []
    while True:
        line = proc.stderr.readline()
        if not line:
            sys.exit("the service ended early:\n" + "".join(log))
        log.append(line)
        match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", line)
        if match:
            return proc, int(match.group(1)), log


def service_pid(time_pid):
    with open(f"/proc/{time_pid}/task/{time_pid}/children") as f:
        return int(f.read().split()[0])


def exchange(port, pieces, patience=60):
    """Sends the pieces while reading the answer; returns (status line, bytes sent)."""
    sock = socket.create_connection(("127.0.0.1", port))
    sent = [0]
    done = threading.Event()

    def send():
        try:
            for piece in pieces:
                if done.is_set():
                    return
                sock.sendall(piece)
                sent[0] += len(piece)
        except OSError:
            pass

    sender = threading.Thread(target=send, daemon=True)
    sender.start()
    sock.settimeout(patience)
    answer = b""
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                break
            answer += data
    except OSError:
        pass
    done.set()
    sock.close()
    return answer.split(b"\r\n", 1)[0].decode(errors="replace") or "(no answer)", sent[0]


def head(headers=b"", end=True):
    return (b"POST /transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            b"Content-Type: multipart/form-data; boundary=b\r\n" + headers + (b"\r\n" if end else b""))


def form(wav):
    return (b"--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n\r\n"
            + wav + b"\r\n--b--\r\n")


def wav16k(seconds):
    data = bytes(seconds * 32000)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE" + b"fmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 16000, 32000, 2, 16) + b"data" +
            struct.pack("<I", len(data)) + data)


def gzip_bomb():
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    parts = [z.compress(form(b"")[:-8])]
    zeros = bytes(MIB)
    for _ in range(1024):  # 1 GiB inflated
        parts.append(z.compress(zeros))
    parts.append(z.compress(b"\r\n--b--\r\n"))
    parts.append(z.flush())
    return b"".join(parts)


def prepare(name):
    """What takes long to build is built before the clock starts."""
    if name == "gzip":
        return gzip_bomb()
    if name == "long-audio":
        return form(wav16k(600))
    return None


def attack(name, port, payload):
    if name == "idle":
        return exchange(port, [b"GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"])
    if name == "gzip":
        body = payload
        print(f"gzip body: {len(body)} bytes compressed, 1 GiB inflated")
        return exchange(port, [head(b"Content-Encoding: gzip\r\nContent-Length: %d\r\n" % len(body)),
                               body])
    if name == "chunked":
        # A form whose audio part grows chunk by chunk, so the service keeps what it reads.
        opening = form(wav16k(0))[:-9]
        first = b"%x\r\n" % len(opening) + opening + b"\r\n"
        chunk = b"100000\r\n" + bytes(MIB) + b"\r\n"
        return exchange(port, [head(b"Transfer-Encoding: chunked\r\n"), first] + [chunk] * 200 +
                        [b"0\r\n\r\n"])
    if name == "no-length":
        return exchange(port, [head(), form(wav16k(1))], patience=20)
    if name == "headers":
        big = b"X-Big: " + b"a" * 8000 + b"\r\n"
        return exchange(port, [head(end=False)] + [big] * 20000 + [b"\r\n"])
    if name == "long-audio":
        body = payload
        return exchange(port, [head(b"Content-Length: %d\r\n" % len(body)), body])
    if name == "slow":
        results = []

        def dribble(data):
            for i, byte in enumerate(data):
                if i:
                    time.sleep(1)
                yield bytes([byte])

        def slow_client():
            results.append(exchange(port, dribble(head(b"Content-Length: 10\r\n"))))

        slow = [threading.Thread(target=slow_client) for _ in range(8)]
        for t in slow:
            t.start()
        time.sleep(2)
        started = time.monotonic()
        status, _ = exchange(port, [b"GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"])
        print(f"/health with 8 slow clients: {status} in {time.monotonic() - started:.3f} s")
        for t in slow:
            t.join()
        return results[0][0] + " (first slow client)", sum(r[1] for r in results)
    sys.exit("unknown attack " + name)


def main():
    binary, name = sys.argv[1], sys.argv[2]
    payload = prepare(name)
    proc, port, log = start(binary)
    pid = service_pid(proc.pid)
    started = time.monotonic()
    status, sent = attack(name, port, payload)
    took = time.monotonic() - started
    signalled = time.monotonic()
    os.kill(pid, signal.SIGTERM)
    rest = proc.stderr.read()
    proc.wait()
    stopped = time.monotonic() - signalled
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", rest)
    for line in rest.splitlines():
        if re.search(r" (GET|POST|POS|PO|P)? ?\S* \d{3} ", line):
            print("  service:", line)
    print(f"{name}: {status}; {sent} bytes sent; answered in {took:.2f} s; "
          f"stopped {stopped:.2f} s after SIGTERM; peak RSS {int(peak.group(1)) / 1024:.0f} MiB")


if __name__ == "__main__":
    main()
