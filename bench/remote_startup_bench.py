#!/usr/bin/python3
"""Start-up time and idle CPU of the program with remote access off (and on, for comparison),
against another build of the program (--baseline, e.g. a build of main without remote access).

Each run starts the program on a throwaway demo profile (four virtual controllers that connect at
start) with QT_QPA_PLATFORM=offscreen.
  start-up: from the program's start (fork and exec) to the moment the operation log holds the
            line "Connected to Q4 Heinzinger doublet" (the last controller connected at start,
            about one second after the window opened: the program loads its configuration after a
            fixed 1000 ms delay); the log file is watched every 2 ms.
  idle CPU: user + system time of all the program's threads (/proc/PID/stat) over --idle seconds,
            starting 2 s after that line, as a percentage of one core; no client is connected.

  bench/remote_startup_bench.py --program build/lenzo2 [--baseline OTHER] [--runs 5] [--idle 20]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "remote"))
import remote_e2e as e2e  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime of every thread


def one_run(program, remote, idle_seconds):
    profile = e2e.Profile()
    try:
        subprocess.run([program, "--write-demo-config", profile.settings + "Psu2Config.pscx"], env=profile.env,
                       check=True, timeout=60, stdout=subprocess.DEVNULL)
        if remote:
            port = e2e.free_port()
            with open(profile.settings + "Lenzo2_v00.ini", "ab") as f:
                f.write(b"RemoteAccess=1\r\nRemotePort=%d\r\n" % port)
        started = time.perf_counter()
        proc = subprocess.Popen([program], env=profile.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while "Connected to Q4 Heinzinger doublet" not in profile.log_text():
                if time.perf_counter() - started > 60 or proc.poll() is not None:
                    raise RuntimeError("the program did not start")
                time.sleep(0.002)
            startup = time.perf_counter() - started
            time.sleep(2)
            c0, t0 = cpu_seconds(proc.pid), time.perf_counter()
            time.sleep(idle_seconds)
            c1, t1 = cpu_seconds(proc.pid), time.perf_counter()
            proc.send_signal(signal.SIGTERM)
            proc.wait(30)
            return startup, 100.0 * (c1 - c0) / (t1 - t0)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    finally:
        profile.remove()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--baseline")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--idle", type=float, default=20)
    a = ap.parse_args()
    cases = [("this build, remote access off", a.program, False)]
    if a.baseline:
        # A copy: the other build may be rebuilt while this runs.
        copy = "/tmp/lenzo2-baseline-%d" % os.getpid()
        shutil.copy2(a.baseline, copy)
        cases.append(("baseline (%s)" % a.baseline, copy, False))
    cases.append(("this build, remote access on, no client", a.program, True))
    print("start-up: program start -> log line 'Connected to Q4 Heinzinger doublet' (includes the fixed 1000 ms")
    print("          delay before the configuration is loaded); idle CPU: all the program's threads over %.0f s" % a.idle)
    print("%-48s %12s %12s %12s" % ("program", "start-up ms", "(min-max)", "idle CPU %"))
    rows = {c[0]: [] for c in cases}
    for _ in range(a.runs):  # interleaved, so a busy moment of the machine hits every case alike
        for name, program, remote in cases:
            rows[name].append(one_run(program, remote, a.idle))
    for name, _, _ in cases:
        s = [r[0] * 1000 for r in rows[name]]
        c = [r[1] for r in rows[name]]
        print("%-48s %12.0f %5.0f-%-6.0f %12.2f" % (name, statistics.median(s), min(s), max(s), statistics.median(c)))
    if a.baseline:
        os.remove(copy)


if __name__ == "__main__":
    main()
