#!/usr/bin/python3
"""Remote access under load: 4 client processes each read every attribute (and the state) of 20
connected virtual controllers, 10 times a second, for --seconds (default 60).

The program runs in the test harness (tests/remote/remote_harness) with a 10 ms heartbeat timer
on its user-interface thread.
  stall:   the longest gap between two heartbeat ticks minus the 10 ms interval, from the moment
           the clients have connected to the moment the last client stopped.
  CPU:     user + system time of all the program's threads (getrusage in the program; the
           clients are other processes) over the same period, as a percentage of one core.
  idle:    the same two figures over an equal period before the clients start (the 20
           controllers polling, nothing reading).

  bench/remote_load_bench.py --harness build/tests/remote/remote_harness [--seconds 60]
"""

import argparse
import multiprocessing
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "remote"))
import remote_e2e as e2e  # noqa: E402

ATTRIBUTES = ["State", "Status", "Current1", "Current2", "Demand1", "Demand2", "Output1", "Output2", "Local1",
              "Local2", "Connected", "Family", "Description", "Strength", "Astigmatism"]
CONTROLLERS = 20
CLIENTS = 4
RATE_HZ = 10


def client(port, seconds, ready, go, result):
    import tango
    devices = [e2e.device(port, n) for n in range(1, CONTROLLERS + 1)]
    for d in devices:
        d.read_attributes(ATTRIBUTES)  # connected before the clock starts
    ready.wait()
    go.wait()
    reads = late = 0
    period = 1.0 / RATE_HZ
    start = time.perf_counter()
    next_round = start
    while time.perf_counter() - start < seconds:
        for d in devices:
            d.read_attributes(ATTRIBUTES)
            reads += 1
        next_round += period
        pause = next_round - time.perf_counter()
        if pause > 0:
            time.sleep(pause)
        else:
            late += 1
    result.put((reads, late, time.perf_counter() - start))
    del tango


def stall(program):
    f = dict(x.split("=") for x in program.ask("stall").split()[1:])
    return int(f["max_gap_ms"]) - 10, float(f["cpu_s"]), float(f["wall_s"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--harness", required=True)
    ap.add_argument("--seconds", type=float, default=60)
    a = ap.parse_args()
    os.environ["REMOTE_HARNESS"] = a.harness
    profile = e2e.Profile()
    port = e2e.free_port()
    program = e2e.Harness(profile, ["--virtual", str(CONTROLLERS), "--remote", str(port), "--heartbeat"])
    try:
        e2e.wait_until(lambda: program.status()["connected"] == ",".join(["1"] * CONTROLLERS)
                       and program.status()["remote"] == "1", 60, "20 controllers connected and served")
        time.sleep(2)
        stall(program)  # reset
        time.sleep(a.seconds)
        idle = stall(program)

        ready = multiprocessing.Barrier(CLIENTS + 1)
        go = multiprocessing.Event()
        results = multiprocessing.Queue()
        procs = [multiprocessing.Process(target=client, args=(port, a.seconds, ready, go, results))
                 for _ in range(CLIENTS)]
        for p in procs:
            p.start()
        ready.wait()
        stall(program)  # reset: the clients are connected
        go.set()
        for p in procs:
            p.join()
        loaded = stall(program)
        got = [results.get() for _ in procs]
        reads = sum(r[0] for r in got)
        late = sum(r[1] for r in got)
        span = max(r[2] for r in got)
    finally:
        program.kill()
        profile.remove()

    print("%d clients x %d controllers x %d attributes at %d Hz for %.0f s (%d read_attributes calls, %.0f per s;"
          " %d rounds of %d ran late)" % (CLIENTS, CONTROLLERS, len(ATTRIBUTES), RATE_HZ, a.seconds, reads,
                                          reads / span, late, int(CLIENTS * a.seconds * RATE_HZ)))
    print("stall = longest gap between 10 ms heartbeat ticks of the user-interface thread - 10 ms;")
    print("CPU = all the program's threads (clients not counted), % of one core")
    print("%-36s %10s %8s" % ("period", "stall ms", "CPU %"))
    for name, (s, cpu, wall) in (("20 controllers polling, no client", idle), ("with the 4 clients reading", loaded)):
        print("%-36s %10d %8.2f" % (name, s, 100.0 * cpu / wall))
    print("%-36s %10s %8.2f" % ("cost of serving the clients", "", 100.0 * (loaded[1] / loaded[2] - idle[1] / idle[2])))


if __name__ == "__main__":
    main()
