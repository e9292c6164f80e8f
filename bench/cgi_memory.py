"""Driver of bench/cgi_memory.sh, run inside the device sandbox."""
import os
import shutil

STAGE = os.environ["DEVICE_STAGE"]
CGI = os.path.join(STAGE, "www/cgi-bin/data.cgi")
WORK = "/tmp/bench"
BODY = WORK + "/body"
MiB = 1048576
GOAL_KIB = 8 * 1024
URL = "application/x-www-form-urlencoded"
MP = "multipart/form-data; boundary=B"


def part(headers, data):
    return b"--B\r\n" + headers + b"\r\n\r\n" + data + b"\r\n"


def text_part(data, name=b"t"):
    return part(b'Content-Disposition: form-data; name="' + name + b'"', data)


def file_part(data, name=b"f", file_name=b"fw.img"):
    return part(b'Content-Disposition: form-data; name="' + name + b'"; filename="' + file_name
                + b'"\r\nContent-Type: application/octet-stream', data)


END = b"--B--\r\n"


def write_body(chunks):
    """Writes the body from an iterable of byte strings; gives its size."""
    with open(BODY, "wb") as f:
        for chunk in chunks:
            f.write(chunk)
    return os.path.getsize(BODY)


def repeated(piece, count, tail=b""):
    block = piece * max(1, (1 << 20) // len(piece))
    per_block = len(block) // len(piece)
    left = count
    while left >= per_block:
        yield block
        left -= per_block
    yield piece * left + tail


def random_bytes(size):
    while size > 0:
        chunk = os.urandom(min(size, MiB))
        size -= len(chunk)
        yield chunk


# (what, method, content type, query, body chunks, declared length or None)
CASES = [
    ("URL-encoded, 64 MiB body", "POST", URL, "x",
     [b"a="] + list(repeated(b"v", 64 * MiB - 2)), None),
    ("URL-encoded, 64 MiB declared, 3 bytes sent", "POST", URL, "x", [b"a=1"], 64 * MiB),
    ("URL-encoded, 2 MB of empty fields a&a&...", "POST", URL, "x", repeated(b"a&", MiB), None),
    ("URL-encoded, 8 MB of empty fields a&a&...", "POST", URL, "x", repeated(b"a&", 4 * MiB), None),
    ("URL-encoded, 1 MiB of empty fields", "POST", URL, "x", repeated(b"a&", MiB // 2), None),
    ("URL-encoded, one field of 1 MiB (taken)", "POST", URL, "x",
     [b"a="] + list(repeated(b"%41", (MiB - 2) // 3)), None),
    ("URL-encoded, 128 fields of 8 KiB (taken)", "POST", URL, "x",
     [b"&".join(b"f%d=" % i + b"v" * 8000 for i in range(128))], None),
    ("GET, query of 120 kB of empty fields", "GET", None, "a&" * 60000, [], None),
    ("multipart, 600,000 empty parts in 28 MB", "POST", MP, "image_upload",
     repeated(text_part(b"", b"a"), 600000, END), None),
    ("multipart, 1,020 tiny file parts", "POST", MP, "image_upload",
     [b"".join(file_part(b"d", file_name=b"f%d" % i) for i in range(1020)), END], None),
    ("multipart, a text field of 30 MB", "POST", MP, "image_upload",
     [b"--B\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\n"]
     + list(repeated(b"t", 30 * MiB, b"\r\n" + END)), None),
    ("multipart, a header line of 30 MB", "POST", MP, "image_upload",
     [b"--B\r\nContent-Disposition: form-data; name=\"t\"; x="]
     + list(repeated(b"h", 30 * MiB, b"\r\n\r\nv\r\n" + END)), None),
    ("multipart, 128 text fields of 8 KiB (taken)", "POST", MP, "image_upload",
     [b"".join(text_part(b"m" * 8000) for _ in range(128)), END], None),
    ("multipart, ordinary 30 MiB upload (taken)", "POST", MP, "image_upload",
     [b"--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.img\"\r\n\r\n"]
     + list(random_bytes(30 * MiB - 1024)) + [b"\r\n" + END], None),
    ("multipart, 1 MiB of text and a 29 MiB file (taken)", "POST", MP, "image_upload",
     [text_part(b"m" * (MiB - 4096))]
     + [b"--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.img\"\r\n\r\n"]
     + list(random_bytes(29 * MiB)) + [b"\r\n" + END], None),
]


def clean_device():
    for path in ("/tmp/Firmware_uploading.txt", "/tmp/Firmware.img", "/tmp/Config.conf"):
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree("/tmp/upgrade", ignore_errors=True)
    os.makedirs("/tmp/cgi", exist_ok=True)


TIME = "/usr/bin/time"  # GNU time: its small fork, not this large Python, starts data.cgi


def run(method, content_type, query, length):
    """(answer's first line, peak resident KiB) of one data.cgi run."""
    env = {"PATH": "/bin:/usr/bin", "REQUEST_METHOD": method, "QUERY_STRING": query,
           "SERVER_PORT": "80", "GATEWAY_INTERFACE": "CGI/1.1", "CONTENT_LENGTH": str(length)}
    if content_type:
        env["CONTENT_TYPE"] = content_type
    out_path, peak_path = WORK + "/out", WORK + "/peak"
    pid = os.fork()
    if pid == 0:
        os.dup2(os.open(BODY, os.O_RDONLY), 0)
        os.dup2(os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), 1)
        os.execve(TIME, [TIME, "-q", "-f", "%M", "-o", peak_path, CGI], env)
    os.waitpid(pid, 0)
    with open(out_path, "rb") as f:
        out = f.read()
    answer = out.split(b"\r\n")[0]
    if answer.startswith(b"Content-type"):
        answer = out.split(b"\r\n\r\n", 1)[-1][:60]
    with open(peak_path) as f:
        peak = int(f.read().split()[-1])
    return answer.decode("latin-1"), peak


def main():
    os.makedirs(WORK, exist_ok=True)
    print("data.cgi: %s" % CGI)
    print("%-52s %10s %9s  %s" % ("body", "bytes", "peak KiB", "answer"))
    worst = 0
    for what, method, content_type, query, chunks, declared in CASES:
        clean_device()
        size = write_body(chunks)
        answer, peak = run(method, content_type, query, size if declared is None else declared)
        worst = max(worst, peak)
        print("%-52s %10d %9d  %s" % (what, size, peak, answer), flush=True)
    os.remove(BODY)
    print("largest peak: %d KiB (%.2f MiB); goal of 8 MiB %s"
          % (worst, worst / 1024, "met" if worst <= GOAL_KIB else "NOT met"))


main()
