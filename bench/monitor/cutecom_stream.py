#!/usr/bin/env python3
"""CuteCom under the same stream as bench_monitor_stream: a socat pty pair, hex output on,
N MB written as fast as the pty takes them. Needs an X display (Xvfb), xdotool, socat and
the modem-line shim (CuteCom closes a port whose modem lines cannot be read, which a pty
cannot do). Prints one line of key=value figures.

   cutecom_stream.py --mb 50 --shim path/to/pty_modem_shim.so

CuteCom has no receive counter, so throughput is taken on the writer's side: a pty holds
only a few KiB, so the writer can only run as fast as the program reads."""
import argparse, os, subprocess, sys, tempfile, time, tty


def status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def cpu_seconds(pid):
    """User and system time of the whole process (CuteCom's work is on its UI thread)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=int, default=50)
    ap.add_argument("--shim", required=True)
    ap.add_argument("--chunk", type=int, default=65536)
    args = ap.parse_args()
    total = args.mb * 1000 * 1000

    work = tempfile.mkdtemp(prefix="cutecom_bench_")
    a, b = os.path.join(work, "a"), os.path.join(work, "b")
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={a}", f"pty,raw,echo=0,link={b}"])
    for _ in range(100):
        if os.path.exists(a) and os.path.exists(b):
            break
        time.sleep(0.05)
    device = os.path.realpath(a)
    home = os.path.join(work, "home")
    conf = os.path.join(home, ".config", "CuteCom")
    os.makedirs(conf)
    with open(os.path.join(conf, "CuteCom5.conf"), "w") as f:
        f.write("[sessions]\n1\\BaudRate=115200\n1\\DataBits=8\n1\\Device=%s\n1\\FlowControl=0\n"
                "1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n1\\name=Default\n"
                "1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n" % device)
    env = dict(os.environ, HOME=home, LD_PRELOAD=os.path.abspath(args.shim))
    cc = subprocess.Popen(["cutecom", "-s", "Default"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    time.sleep(3)
    # The window's layout at its default size: "Hex output" box, then "Open".
    xenv = dict(os.environ)
    subprocess.run(["xdotool", "mousemove", "101", "640", "click", "1"], env=xenv, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    subprocess.run(["xdotool", "mousemove", "50", "43", "click", "1"], env=xenv, stderr=subprocess.DEVNULL)
    time.sleep(1)
    if not any(os.path.realpath(os.path.join(f"/proc/{cc.pid}/fd", fd)) == device
               for fd in os.listdir(f"/proc/{cc.pid}/fd")):
        print("CuteCom did not open the port", file=sys.stderr)
        cc.kill(); socat.kill()
        return 1

    rss_before = status_kib(cc.pid, "VmRSS:")
    cpu_before = cpu_seconds(cc.pid)
    fd = os.open(b, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    block = bytes((i * 1103515245 + 12345) >> 16 & 0xFF for i in range(args.chunk))
    sent, start = 0, time.monotonic()
    last_sample = 0.0
    rss_peak_sampled = rss_before
    while sent < total:
        sent += os.write(fd, block[: min(args.chunk, total - sent)])
        now = time.monotonic()
        if now - last_sample > 0.1:
            rss_peak_sampled = max(rss_peak_sampled, status_kib(cc.pid, "VmRSS:"))
            last_sample = now
    # At most the pty's few KiB are still unread when the last write returns.
    seconds = time.monotonic() - start
    cpu = cpu_seconds(cc.pid) - cpu_before
    time.sleep(2)
    rss_after = status_kib(cc.pid, "VmRSS:")
    rss_peak = status_kib(cc.pid, "VmHWM:")
    os.close(fd)
    cc.kill(); cc.wait()
    socat.kill(); socat.wait()
    print("program=cutecom written_bytes=%d seconds=%.2f throughput_MBps=%.2f cpu_seconds=%.2f "
          "MB_per_cpu_second=%.2f rss_before_MiB=%.1f "
          "rss_after_MiB=%.1f peak_rss_MiB=%.1f growth_bytes_per_byte=%.2f" % (
              sent, seconds, sent / 1e6 / seconds, cpu, sent / 1e6 / cpu, rss_before / 1024, rss_after / 1024, rss_peak / 1024,
              (rss_after - rss_before) * 1024 / sent))
    return 0


if __name__ == "__main__":
    sys.exit(main())
