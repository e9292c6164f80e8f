#!/usr/bin/env python3
"""The emulated whole switch's command channel and serial console, from the host.

usage:
  channel.py run PORT COMMAND [TIMEOUT]   runs COMMAND with the switch's sh
                                          (its output on stdout, its exit status)
  channel.py console SOCKET               the serial console on this terminal
                                          (Ctrl-] leaves it)

The channel is a TCP port the emulator forwards to the switch's port 2323,
where tcpsvd runs /sbin/command-channel for each connection: one line in,
the command in base64; its output out, then "@@devsim-exit STATUS".
"""
import base64
import os
import select
import socket
import sys
import time

MARK = b"\n@@devsim-exit "


def run(port, command, timeout=120.0):
    """(status, output bytes) of command run in the switch; status 255 and a
    note in the output when the channel failed or the time ran out."""
    deadline = time.monotonic() + timeout
    data = b""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(base64.b64encode(command.encode()) + b"\n")
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return 255, data + b"\n(devsim: the command did not end within %g s)\n" % timeout
                s.settimeout(left)
                piece = s.recv(65536)
                if not piece:
                    break
                data += piece
    except OSError as e:
        return 255, data + ("\n(devsim: command channel: %s)\n" % e).encode()
    at = data.rfind(MARK)
    if at < 0:
        return 255, data + b"\n(devsim: the channel closed before the command's status)\n"
    try:
        status = int(data[at + len(MARK):].strip())
    except ValueError:
        return 255, data
    return status, data[:at]


def console(path):
    import termios
    import tty
    s = socket.socket(socket.AF_UNIX)
    s.connect(path)
    stdin = sys.stdin.fileno()
    saved = termios.tcgetattr(stdin) if os.isatty(stdin) else None
    print("The switch's serial console; Ctrl-] leaves it (the switch keeps running).\r")
    s.sendall(b"\n")
    try:
        if saved:
            tty.setraw(stdin)
        while True:
            ready, _, _ = select.select([stdin, s], [], [])
            if s in ready:
                piece = s.recv(4096)
                if not piece:
                    break
                os.write(sys.stdout.fileno(), piece)
            if stdin in ready:
                piece = os.read(stdin, 1024)
                if not piece or b"\x1d" in piece:
                    break
                s.sendall(piece)
    finally:
        if saved:
            termios.tcsetattr(stdin, termios.TCSADRAIN, saved)
        s.close()
    print()
    return 0


def main(argv):
    if argv[:1] in (['-h'], ['--help']):
        print(__doc__)
        return 0
    if len(argv) >= 3 and argv[0] == "run":
        status, out = run(int(argv[1]), argv[2], float(argv[3]) if len(argv) > 3 else 120.0)
        sys.stdout.buffer.write(out)
        sys.stdout.flush()
        return status
    if len(argv) == 2 and argv[0] == "console":
        return console(argv[1])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
