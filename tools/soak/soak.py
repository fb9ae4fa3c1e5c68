#!/usr/bin/env python3
"""The accelerated soak's plan and watch (scripts/soak runs both).

plan HOURS SEED: prints the simulator's options for a run of HOURS simulated hours: an earthquake
  with EEW every one to two hours, 10 % failing answers, one outage and one slow-answer spell; and,
  on a second line, Tolvo's clock steps (one forward, one back). Earthquakes keep clear of the
  disturbances, so every one of them must be seen.
run HOME HOURS RATE COMMAND...: starts Tolvo (COMMAND), samples it every simulated minute (RSS,
  descriptors, threads and their names, CPU time), ends it after HOURS simulated hours, checks what
  it logged against what the simulator published and prints one summary line. Exit status 1 when a
  check fails.
"""
import json
import os
import random
import re
import signal
import subprocess
import sys
import time

HOUR = 3600
# Disturbances, in simulated seconds after the start (length in seconds).
OUTAGE = (6 * HOUR, 600)
SLOW_SPELL = (9 * HOUR, 600)
# Ten minutes: a step must stand out from the scheduling jitter, which the fast clock multiplies
# (Tolvo notices steps beyond 2 s of real time).
STEPS = ((12 * HOUR, 600), (16 * HOUR, -600))
# Earthquakes stay this far from a disturbance (a clock step lasts until the next SNTP exchange, at
# most 30 minutes later).
CLEARANCE = 40 * 60
# Epicentres where earthquakes felt widely are common, with depths and magnitudes of such events.
EPICENTRES = [
    (38.1, 142.9), (35.7, 140.7), (36.1, 139.9), (33.0, 132.2), (42.0, 143.0),
    (37.5, 137.3), (34.8, 135.6), (32.7, 130.8), (35.0, 138.5), (39.8, 143.2),
]
SETTLE = 30 * 60  # the first half hour is quiet: start values are taken there
QUIET_END = HOUR  # and so is the last hour: end values are taken in the quiet state
# Descriptors and threads are compared by their settled value, the most frequent one over a window
# of at least a real minute at each end, taken from the samples without Qt's pooled threads where
# there are such: image scaling runs on Qt's global pool, whose threads (each with its event
# dispatcher's descriptor) end 30 real seconds after their last job, half an hour of a fast clock.
# A request in flight or a pooled thread at a sample is not a leak; one left over is.
SETTLED_REAL_SECONDS = 60
QT_POOLED = "Thread (pooled)"


def disturbances(hours):
    spans = [OUTAGE, SLOW_SPELL] + [(at, 1) for at, _ in STEPS]
    return [(start, length) for start, length in spans if start < hours * HOUR]


def plan(hours, seed):
    rng = random.Random(seed)
    end = hours * HOUR - QUIET_END
    busy = disturbances(hours)
    quakes = []
    t = SETTLE + rng.uniform(0, HOUR)
    while t < end:
        if all(t + 300 < start - CLEARANCE or t > start + length + CLEARANCE for start, length in busy):
            lat, lon = rng.choice(EPICENTRES)
            quakes.append((lat, lon, rng.randint(10, 60), round(rng.uniform(6.0, 7.2), 1), int(t)))
            t += rng.uniform(HOUR, 2 * HOUR)
        else:
            t += 10 * 60
    args = ["--scenario", "quake" if quakes else "quiet", "--seed", str(seed), "--fail-404", "0.04",
            "--fail-500", "0.03", "--reset", "0.01", "--truncate", "0.01", "--too-small", "0.01"]
    for start, length in (OUTAGE, SLOW_SPELL):
        if start < hours * HOUR:
            args += ["--outage" if (start, length) == OUTAGE else "--slow-spell", f"{start}:{length}"]
    if quakes:
        lat, lon, depth, mag, at = quakes[0]
        args += ["--lat", str(lat), "--lon", str(lon), "--depth", str(depth), "--mag", str(mag),
                 "--origin", f"+{at}"]
        for lat, lon, depth, mag, at in quakes[1:]:
            args += ["--quake2", f"{lat},{lon},{depth},{mag},+{at}"]
    steps = "".join(f",{at}:{seconds}" for at, seconds in STEPS if at < hours * HOUR)
    print(" ".join(args))
    print(steps)


def proc_sample(pid):
    with open(f"/proc/{pid}/status") as f:
        status = dict(line.split(":", 1) for line in f if ":" in line)
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass  # ended between the listing and the read
    fd_kinds = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            # "socket:[123]" -> "socket", a file by its path
            fd_kinds.append(re.sub(r":\[\d+\]$", "", os.readlink(f"/proc/{pid}/fd/{fd}")))
        except FileNotFoundError:
            pass
    return {
        "names": sorted(names),
        "fd_kinds": sorted(fd_kinds),
        "rss_mb": int(status["VmRSS"].split()[0]) / 1024,
        "threads": int(status["Threads"]),
        "fds": len(fd_kinds),
        "cpu_s": (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"),
    }


def log_text(home, name):
    text = ""
    for path in (os.path.join(home, name + ".1"), os.path.join(home, name)):
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                text += f.read()
    return text


def published_reports(home):
    """{report ID: count} and the origins (hh:nn:ss) the simulator printed."""
    reports, origins = {}, []
    with open(os.path.join(home, "tolvo-sim.out"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s+EEW reports\s+(\d{14}) (\d+)", line)
            if m:
                reports[m.group(1)] = int(m.group(2))
            m = re.match(r"\s+(?:further )?earthquake origin\s+\d{4}/\d\d/\d\d (\d\d):(\d\d):(\d\d)", line)
            if m:
                origins.append(int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)))
    return reports, origins


def handled_reports(home):
    """(ID, number) of every real (not drilled) report Tolvo logged, in the order logged."""
    handled, training, number = [], False, None
    for line in log_text(home, "EEW.log").splitlines():
        if "IsTraining=" in line:
            training = line.split("IsTraining=", 1)[1].strip() == "true"
        elif "ReportNo=" in line:
            number = line.split("ReportNo=", 1)[1].strip()
        elif "ReportID=" in line and not training:
            handled.append((line.split("ReportID=", 1)[1].strip(), number))
    return handled


def episodes_seen(home, origins):
    """How many earthquakes a monitor episode began for, within three minutes of the origin."""
    starts = [int(h) * 3600 + int(m) * 60 + int(s)
              for h, m, s in re.findall(r"(\d\d):(\d\d):(\d\d)>>", log_text(home, "KMMonitor.log"))]
    return sum(any(0 <= (s - o) % 86400 <= 180 for s in starts) for o in origins)


def log_bytes(home):
    total, largest = 0, 0
    for name in os.listdir(home):
        if name.endswith(".log") or name.endswith(".log.1"):
            size = os.path.getsize(os.path.join(home, name))
            total += size
            largest = max(largest, size)
    return total, largest


def settled(window):
    """The window's most frequent thread and descriptor counts (the lower on a tie) among its samples
    with the fewest pooled threads, each with the names of a sample that has it."""
    fewest = min(s["names"].count(QT_POOLED) for s in window)
    window = [s for s in window if s["names"].count(QT_POOLED) == fewest]

    def mode(key):
        counts = {}
        for s in window:
            counts[s[key]] = counts.get(s[key], 0) + 1
        return min(counts, key=lambda value: (-counts[value], value))
    threads, fds = mode("threads"), mode("fds")
    with_threads = next(s for s in window if s["threads"] == threads)
    with_fds = next(s for s in window if s["fds"] == fds)
    return dict(with_threads, fds=fds, fd_kinds=with_fds["fd_kinds"])


def only_in(a, b):
    rest = list(a)
    for item in b:
        if item in rest:
            rest.remove(item)
    return rest or "none"


def difference(start, end):
    """Threads and descriptors present more often at one end than at the other."""
    return (f"threads only at the end: {only_in(end['names'], start['names'])}, only at the start: "
            f"{only_in(start['names'], end['names'])}; descriptors only at the end: "
            f"{only_in(end['fd_kinds'], start['fd_kinds'])}, only at the start: "
            f"{only_in(start['fd_kinds'], end['fd_kinds'])}")


def run(home, hours, rate, command):
    with open(os.path.join(home, "tolvo.out"), "wb") as out:
        tolvo = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
    minute = 60.0 / rate
    samples, crashed = [], False
    began = time.monotonic()
    for n in range(int(hours * 60) + 1):
        try:
            samples.append(proc_sample(tolvo.pid))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            crashed = True  # gone, or a zombie without memory
            break
        time.sleep(max(0.0, began + (n + 1) * minute - time.monotonic()))
    if crashed:
        exit_status = tolvo.wait()
    else:
        # A closing Tolvo must be gone within 5 s.
        tolvo.send_signal(signal.SIGTERM)
        try:
            exit_status = tolvo.wait(timeout=5)
        except subprocess.TimeoutExpired:
            tolvo.kill()
            tolvo.wait()
            exit_status = "no exit within 5 s of SIGTERM"

    reports, origins = published_reports(home)
    handled = handled_reports(home)
    distinct = set(handled)
    expected = {(rid, str(no)) for rid, count in reports.items() for no in range(1, count + 1)}
    missing = expected - distinct
    duplicates = len(handled) - len(distinct)
    seen = episodes_seen(home, origins)
    total_log, largest_log = log_bytes(home)
    span = max(10, int(SETTLED_REAL_SECONDS / minute + 0.5))
    first = min(len(samples) - 1, SETTLE // 60)
    start = settled(samples[first:first + span])
    hour = samples[min(len(samples) - 1, HOUR // 60)]
    end = settled(samples[-span:])
    peak = max(s["rss_mb"] for s in samples)
    crashes = int(crashed or exit_status != 0)
    print(f"soak {hours:g} h at {rate:g}x: RSS {start['rss_mb']:.0f}/{end['rss_mb']:.0f}/{peak:.0f} MB "
          f"(start/end/peak; after 1 h {hour['rss_mb']:.0f}), descriptors {start['fds']}->{end['fds']}, "
          f"threads {start['threads']}->{end['threads']}, episodes {seen}/{len(origins)}, "
          f"EEW reports {len(distinct & expected)}/{len(expected)} (duplicates {duplicates}), "
          f"log {total_log / 1e6:.1f} MB (largest file {largest_log / 1e6:.1f} MB), "
          f"CPU {end['cpu_s']:.0f} s, crashes {crashes}")
    failures = []
    if crashes:
        failures.append(f"Tolvo died during the run ({exit_status})" if crashed else f"Tolvo ended: {exit_status}")
    if end["rss_mb"] > hour["rss_mb"] * 1.10:
        failures.append("RSS grew more than 10 % after the first hour")
    if end["fds"] != start["fds"] or end["threads"] != start["threads"]:
        failures.append("descriptors or threads did not come back to their start values ("
                        + difference(start, end) + ")")
    if seen != len(origins):
        failures.append(f"{len(origins) - seen} earthquakes gave no episode")
    if missing or duplicates:
        failures.append(f"EEW reports missing: {sorted(missing)[:10]}; duplicates: {duplicates}")
    if largest_log > 8 * 1024 * 1024:
        failures.append("a log file passed its cap")
    with open(os.path.join(home, "soak-samples.json"), "w") as f:
        json.dump(samples, f)
    for failure in failures:
        print("soak: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "plan":
        plan(float(sys.argv[2]), int(sys.argv[3]))
    elif len(sys.argv) >= 6 and sys.argv[1] == "run":
        sys.exit(run(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), sys.argv[5:]))
    else:
        sys.exit(__doc__)
