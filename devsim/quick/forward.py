#!/usr/bin/env python3
"""Makes ports of the emulated switch reachable from the host.

  forward.py --pid PID [--throttle BYTES_PER_SECOND] HOSTPORT:SWITCHPORT...

Listens on 127.0.0.1:HOSTPORT of the host and connects each client to
127.0.0.1:SWITCHPORT inside the network namespace of process PID. The
listening sockets are made first, in the host's namespace; then this process
enters the switch's namespace, so every socket it connects from there on lives
inside the switch. One process, no helper per connection, and nothing is left
on the host when it ends. It also ends when the switch does.

--throttle limits what clients send towards the switch (uploads), for tests
that need an upload slow enough to cancel.
"""
import argparse
import asyncio
import ctypes
import os
import socket
import sys

CLONE_NEWNET = 0x40000000
CHUNK = 65536


def enter_netns(pid):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open("/proc/%d/ns/net" % pid, os.O_RDONLY)
    try:
        if libc.setns(fd, CLONE_NEWNET) != 0:
            err = ctypes.get_errno()
            raise OSError(err, "setns: " + os.strerror(err))
    finally:
        os.close(fd)


async def pump(reader, writer, rate):
    try:
        while True:
            data = await reader.read(CHUNK if not rate else max(1, min(CHUNK, rate // 20)))
            if not data:
                break
            writer.write(data)
            await writer.drain()
            if rate:
                await asyncio.sleep(len(data) / rate)
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            if writer.can_write_eof():
                writer.write_eof()
        except (ConnectionError, OSError):
            pass


async def serve_one(target, rate, c_reader, c_writer):
    try:
        s_reader, s_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        c_writer.close()
        return
    up = asyncio.ensure_future(pump(c_reader, s_writer, rate))
    down = asyncio.ensure_future(pump(s_reader, c_writer, 0))
    await down
    # The server has answered and closed (or the client has gone). What the
    # client still sends is of no use: the web server only drains it, and a
    # browser reads the answer of a refused or cancelled upload only when its
    # sending ends. Closing the client's side now ends the sending at once
    # (the browser then reads the answer already delivered) instead of after
    # the rest of the body or the server's lingering close.
    up.cancel()
    try:
        await up
    except asyncio.CancelledError:
        pass
    for w in (s_writer, c_writer):
        try:
            w.close()
        except OSError:
            pass


async def watch(pid):
    # The switch's init ends: so do we.
    while os.path.exists("/proc/%d" % pid):
        await asyncio.sleep(0.5)


async def main_async(pid, pairs, rate):
    for listener, target in pairs:
        await asyncio.start_server(
            lambda r, w, t=target: serve_one(t, rate, r, w), sock=listener)
    await watch(pid)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pid", type=int, required=True)
    ap.add_argument("--throttle", type=int, default=0)
    ap.add_argument("ports", nargs="+", metavar="HOSTPORT:SWITCHPORT")
    args = ap.parse_args()
    pairs = []
    for pair in args.ports:
        host_port, _, switch_port = pair.partition(":")
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", int(host_port)))
        except OSError as e:
            print("forward: cannot listen on 127.0.0.1:%s: %s" % (host_port, e.strerror), file=sys.stderr)
            return 1
        s.listen(128)
        s.setblocking(False)
        pairs.append((s, int(switch_port)))
    enter_netns(args.pid)
    asyncio.run(main_async(args.pid, pairs, args.throttle))
    return 0


if __name__ == "__main__":
    sys.exit(main())
