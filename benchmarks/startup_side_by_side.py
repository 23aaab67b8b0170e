"""Start-up, memory and idle CPU of the program side by side with a bare window of
the web engine that loads the same built control page (benchmarks/bare_window.cpp).

Run inside a desktop session (tests/harness/session.sh). The two are started in
turn, several rounds, each with fresh data folders. For every start:
- start time: from just before the process is started until the page shows the
  answers of its first status poll, seen from outside through the accessibility
  tree (the text of each status line no longer its placeholder); with it, when
  the first of the web engine's processes started (which divides the program's own
  start-up from the engine's) and the CPU time the tree used until the answer;
- then the page is left polling for the idle period without any probing, and at
  its end the whole process tree (the program and the web engine's processes) is
  read from /proc: memory as the sum of PSS, and the CPU time used during the
  period (the kernel's CPU clock of every live process, in nanoseconds and with
  the threads that have ended, plus the time of the children they have reaped),
  over the whole period and over its second half, when the work that follows the
  first paint has settled.
- the window is then hidden through the page's "hide" button, as a user hides it
  (the program hides it to the tray, the bare window just hides it), and the
  tree's CPU is read again over the hidden period.
Both are started with the reply counter (benchmarks/reply_counter.cpp) preloaded,
which counts the answers to the page's calls: the status calls a second over the
second half of the idle period and over the hidden period show that both pages
made the same polls, three calls a second, shown or hidden.
A stand-in tray host (tests/harness/sni_watcher.py) runs beside every start, so
both pages show a working tray. The bare window runs the engine with the
program's own settings, so the difference is the program's own.
The table gives the medians and the goals: start within 1.05 x the bare window,
memory within the bare window's + 15 MiB, CPU over the second half of the idle
period and CPU hidden at most 1.1 x the bare window's, and the hidden page's
status calls at the page's rate. The benchmark fails when a goal is missed.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from tray_driver import Tray  # noqa: E402

PAGE = os.path.join(ROOT, ".generated", "preview-shell", "index.html")
HIDE_BUTTON_NAME = "Скрыть в трей"
START_GOAL_RATIO = 1.05
MEMORY_GOAL_MIB = 15.0
IDLE_CPU_GOAL_RATIO = 1.1
HIDDEN_CPU_GOAL_RATIO = 1.1
# The page polls three status commands a second; hidden, it must keep at least
# this share of that rate.
POLL_CALLS_PER_SECOND = 3.0
HIDDEN_POLL_GOAL_SHARE = 0.9
HIDDEN_SETTLE = 5.0
HIDDEN_CHECK_TIMEOUT = 15.0
PROBE_INTERVAL = 0.01
STOP_TIMEOUT = 15
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def placeholders():
    """The texts of the page's status lines before any answer, in document order."""
    with open(PAGE, encoding="utf-8") as page:
        return re.findall(r'role="status">([^<]*)<', page.read())


# --- The accessibility tree ---

def children(accessible):
    return [accessible.get_child_at_index(i) for i in range(accessible.get_child_count())]


def find_all(accessible, role, depth=14):
    if depth == 0 or accessible is None:
        return []
    found = [accessible] if accessible.get_role_name() == role else []
    for child in children(accessible):
        found += find_all(child, role, depth - 1)
    return found


def application_of(pid):
    for application in children(Atspi.get_desktop(0)):
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def status_lines_of(pid):
    """The page's status lines in the window of process `pid`, once the page has them."""
    application = application_of(pid)
    return (find_all(application, "status bar") or None) if application else None


def press_hide_button(pid):
    """Presses the page's "hide" button in the window of process `pid`."""
    buttons = [button for button in find_all(application_of(pid), "push button")
               if button.get_name() == HIDE_BUTTON_NAME]
    if len(buttons) != 1:
        raise RuntimeError(f"the page has {len(buttons)} hide buttons")
    Atspi.Action.do_action(buttons[0], 0)


def text_of(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def wait_for_first_answers(pid, initial_texts, deadline):
    """The status lines and their texts once none is its placeholder; the lines are
    looked up once and then only read, so that probing costs the program little."""
    lines = None
    while time.monotonic() < deadline:
        try:
            lines = lines or status_lines_of(pid)
            if lines and len(lines) == len(initial_texts):
                texts = [text_of(line) for line in lines]
                if all(text and text != initial for text, initial in zip(texts, initial_texts)):
                    return lines, texts
        except GLib.Error:
            lines = None  # the page was replaced while it was read
        time.sleep(PROBE_INTERVAL)
    raise RuntimeError("the page showed no status answer in time")


# --- The process tree in /proc ---

def read_stat(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        text = stat.read()
    # The command name is in parentheses and may hold spaces; fields follow the last ")".
    fields = text[text.rindex(")") + 2:].split()
    return {"ppid": int(fields[1]), "reaped": int(fields[13]) + int(fields[14]), "started": int(fields[19])}


def process_tree(root):
    """{pid: stat} of `root` and all its live descendants."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stats[int(entry)] = read_stat(entry)
            except (FileNotFoundError, ProcessLookupError):
                pass
    tree, frontier = {}, [root]
    while frontier:
        pid = frontier.pop()
        if pid in stats:
            tree[pid] = stats[pid]
            frontier += [child for child, stat in stats.items() if stat["ppid"] == pid]
    return tree


def engine_start_ms(root, tree):
    """When the first of the web engine's processes started, after the program."""
    children = [stat["started"] for pid, stat in tree.items() if pid != root]
    return (min(children) - tree[root]["started"]) * 1000 / CLOCK_TICKS


def process_cpu_clock(pid):
    """The clock id of the CPU time of process `pid`, all its threads together, as
    the kernel encodes it (the value clock_getcpuclockid gives)."""
    return ((~pid) << 3) | 2


def cpu_seconds(tree):
    """CPU time of the tree: each process's own to the nanosecond, and what its
    reaped children used, which /proc gives only in clock ticks. The idle figures
    are a fraction of a second over half a minute, which ticks of 10 ms, rounded
    per process, would blur."""
    total = 0.0
    for pid, stat in tree.items():
        try:
            total += time.clock_gettime_ns(process_cpu_clock(pid)) / 1e9
        except OSError:
            continue  # the process has ended since the tree was read
        total += stat["reaped"] / CLOCK_TICKS
    return total


def memory_mib(tree):
    """PSS summed over the tree, and its anonymous part. The libraries' share of PSS
    falls whenever another process on the machine maps the same libraries (another
    web engine, say); the anonymous part does not depend on that."""
    kib = {"Pss:": 0, "Pss_Anon:": 0}
    for pid in tree:
        try:
            with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as rollup:
                for line in rollup:
                    key, value = line.split()[:2]
                    if key in kib:
                        kib[key] += int(value)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return kib["Pss:"] / 1024, kib["Pss_Anon:"] / 1024


# --- The replies to the page's calls ---

def new_reply_count_file(folder):
    path = os.path.join(folder, "replies")
    with open(path, "wb") as count:
        count.write(bytes(8))
    return path


def replies(count_file):
    with open(count_file, "rb") as count:
        return struct.unpack("=Q", count.read(8))[0]


# --- Marks: (monotonic time, CPU seconds of the tree, replies so far) ---

def mark(root, count_file, tree=None):
    return time.monotonic(), cpu_seconds(tree or process_tree(root)), replies(count_file)


def cpu_percent(since, until):
    """CPU time between two marks, in % of one core."""
    return (until[1] - since[1]) / (until[0] - since[0]) * 100


def calls_per_second(since, until):
    """Replies to the page's calls between two marks, a second."""
    return (until[2] - since[2]) / (until[0] - since[0])


def command_names(tree):
    names = []
    for pid in tree:
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                names.append(comm.read().strip())
        except FileNotFoundError:
            pass
    return sorted(names)


# --- One start ---

def fresh_environment(folder):
    env = dict(os.environ)
    for variable, name in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache")):
        path = os.path.join(folder, name)
        os.makedirs(path)
        env[variable] = path
    return env


def stop(process):
    """Ends the process and waits until none of its tree is left."""
    tree = set(process_tree(process.pid))
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=STOP_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    deadline = time.monotonic() + STOP_TIMEOUT
    while time.monotonic() < deadline and any(os.path.exists(f"/proc/{pid}") for pid in tree):
        time.sleep(0.05)
    for pid in tree:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def has_visible_window(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return bool(found.stdout.split())


def wait_until(what, condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def measure_hidden(process, count_file, hidden):
    """CPU of the tree, in % of one core, and the page's status calls a second
    while its window is hidden."""
    press_hide_button(process.pid)
    wait_until("the window to hide", lambda: not has_visible_window(process.pid), HIDDEN_CHECK_TIMEOUT)
    time.sleep(HIDDEN_SETTLE)
    since = mark(process.pid, count_file)
    time.sleep(hidden)
    until = mark(process.pid, count_file)
    if has_visible_window(process.pid):
        raise RuntimeError("the window came back during the hidden period")
    return {"hidden_cpu_percent": cpu_percent(since, until), "hidden_calls": calls_per_second(since, until)}


def run_once(executable, initial_texts, options, idle, hidden=0):
    folder = tempfile.mkdtemp(prefix="startup-bench-", dir=os.environ.get("MORV_SESSION_ROOT"))
    env = fresh_environment(folder)
    count_file = new_reply_count_file(folder)
    env.update(LD_PRELOAD=options.reply_counter, MORV_REPLY_COUNT_FILE=count_file)
    stderr_path = os.path.join(folder, "stderr.txt")
    tray = Tray(folder)
    with open(stderr_path, "w") as stderr:
        started = time.monotonic()
        process = subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            _, texts = wait_for_first_answers(process.pid, initial_texts, started + options.start_timeout)
            answered_at = time.monotonic()
            tree = process_tree(process.pid)
            answered = mark(process.pid, count_file, tree)
            result = {"start_ms": (answered_at - started) * 1000, "engine_ms": engine_start_ms(process.pid, tree),
                      "start_cpu_ms": answered[1] * 1000, "texts": texts}
            if idle:
                marks = [answered]
                for _ in range(2):
                    time.sleep(idle / 2)
                    tree = process_tree(process.pid)
                    marks.append(mark(process.pid, count_file, tree))
                result.update(cpu_percent=cpu_percent(marks[0], marks[2]),
                              settled_cpu_percent=cpu_percent(marks[1], marks[2]),
                              calls=calls_per_second(marks[1], marks[2]),
                              processes=command_names(tree))
                result["pss_mib"], result["anon_mib"] = memory_mib(tree)
            if hidden:
                result.update(measure_hidden(process, count_file, hidden))
            if process.poll() is not None:
                raise RuntimeError(f"{executable} ended during the run with {process.returncode}")
            return result
        except RuntimeError:
            with open(stderr_path, encoding="utf-8", errors="replace") as output:
                sys.stderr.write(f"{executable} wrote:\n{output.read()}")
            raise
        finally:
            stop(process)
            tray.stop()
            shutil.rmtree(folder, ignore_errors=True)


# --- The report ---

def load():
    with open("/proc/loadavg", encoding="ascii") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def median(runs, key):
    return statistics.median(run[key] for run in runs)


# Per-run columns: heading, key, decimals.
COLUMNS = [
    ("start ms", "start_ms", 0),
    ("engine at ms", "engine_ms", 0),
    ("start CPU ms", "start_cpu_ms", 0),
    ("PSS MiB", "pss_mib", 1),
    ("anon MiB", "anon_mib", 1),
    ("CPU %", "cpu_percent", 2),
    ("CPU % 2nd half", "settled_cpu_percent", 2),
    ("calls/s", "calls", 2),
    ("hidden CPU %", "hidden_cpu_percent", 2),
    ("hidden calls/s", "hidden_calls", 2),
]


def cell(run, heading, key, decimals):
    return f"{run[key]:>{len(heading)}.{decimals}f}" if key in run else f"{'-':>{len(heading)}}"


def report(results, names, options, loads):
    program, bare = (results[name] for name in names)
    print()
    print(f"{len(program)} rounds, idle period {options.idle:.0f} s, hidden period {options.hidden:.0f} s, "
          f"{os.cpu_count()} cores, load average (1/5/15 min) before: {loads[0]}, after: {loads[1]}")
    print()
    print(f"{'run':>4}  {'':12}  " + "  ".join(heading for heading, _, _ in COLUMNS))
    for index, (ours, theirs) in enumerate(zip(program, bare), 1):
        for name, run in ((names[0], ours), (names[1], theirs)):
            print(f"{index:>4}  {name:12}  " + "  ".join(cell(run, *column) for column in COLUMNS))
    print()
    print("processes: " + "; ".join(f"{name}: {', '.join(results[name][0]['processes'])}" for name in names))
    print()

    def medians(key):
        return median(program, key), median(bare, key)

    def difference(pair, unit):
        return f"{pair[0] - pair[1]:+.1f} {unit}"

    def ratio(pair):
        return f"{pair[0] / pair[1]:.2f} x"

    start, engine, start_cpu = medians("start_ms"), medians("engine_ms"), medians("start_cpu_ms")
    memory, anon = medians("pss_mib"), medians("anon_mib")
    cpu, settled_cpu = medians("cpu_percent"), medians("settled_cpu_percent")
    calls, hidden_calls = medians("calls"), medians("hidden_calls")
    hidden_cpu = medians("hidden_cpu_percent")
    memory_goal = f"<= +{MEMORY_GOAL_MIB:.0f} MiB"
    poll_goal = HIDDEN_POLL_GOAL_SHARE * POLL_CALLS_PER_SECOND
    # label, medians (the bare window's None when it has no such figure), against
    # the bare window, goal, met (None: no goal)
    rows = [
        ("start (ms)", start, ratio(start), f"<= {START_GOAL_RATIO} x", start[0] <= START_GOAL_RATIO * start[1]),
        ("web engine started (ms)", engine, difference(engine, "ms"), "", None),
        ("CPU to first answer (ms)", start_cpu, difference(start_cpu, "ms"), "", None),
        ("memory PSS (MiB)", memory, difference(memory, "MiB"), memory_goal, memory[0] - memory[1] <= MEMORY_GOAL_MIB),
        ("memory PSS anon (MiB)", anon, difference(anon, "MiB"), memory_goal, anon[0] - anon[1] <= MEMORY_GOAL_MIB),
        (f"CPU over {options.idle:.0f} s (% core)", cpu, ratio(cpu), "", None),
        (f"CPU, last {options.idle / 2:.0f} s (% core)", settled_cpu, ratio(settled_cpu),
         f"<= {IDLE_CPU_GOAL_RATIO} x", settled_cpu[0] <= IDLE_CPU_GOAL_RATIO * settled_cpu[1]),
        (f"calls/s, last {options.idle / 2:.0f} s", calls, ratio(calls), "", None),
        (f"CPU hidden, {options.hidden:.0f} s (% core)", hidden_cpu, ratio(hidden_cpu),
         f"<= {HIDDEN_CPU_GOAL_RATIO} x", hidden_cpu[0] <= HIDDEN_CPU_GOAL_RATIO * hidden_cpu[1]),
        (f"calls/s hidden, {options.hidden:.0f} s", hidden_calls, ratio(hidden_calls), f">= {poll_goal:.1f}",
         min(hidden_calls) >= poll_goal),
    ]
    print(f"{'median':26}  {names[0]:>12}  {names[1]:>12}  {'against bare':>14}  {'goal':>12}  met")
    for label, (ours, theirs), against, goal, met in rows:
        verdict = "-" if met is None else "yes" if met else "NO"
        print(f"{label:26}  {ours:12.2f}  {theirs:12.2f}  {against:>14}  {goal:>12}  {verdict}")
    return all(met is not False for *_, met in rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare-window", required=True)
    parser.add_argument("--reply-counter", required=True, help="the reply counter library to preload")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle", type=float, default=60.0, help="seconds of polling measured after start")
    parser.add_argument("--hidden", type=float, default=30.0, help="seconds measured hidden")
    parser.add_argument("--start-timeout", type=float, default=30.0)
    options = parser.parse_args()

    initial_texts = placeholders()
    programs = {"morv-desktop": options.program, "bare window": options.bare_window}
    names = list(programs)
    loads = [load()]
    # A first start of each warms the file caches; it is not counted.
    shown = {name: run_once(path, initial_texts, options, idle=0)["texts"] for name, path in programs.items()}
    if shown[names[0]] != shown[names[1]]:
        print(f"the two pages show different status texts: {shown}", file=sys.stderr)
        return 1
    results = {name: [] for name in names}
    for round_index in range(options.rounds):
        order = names if round_index % 2 == 0 else names[::-1]
        for name in order:
            run = run_once(programs[name], initial_texts, options, options.idle, options.hidden)
            results[name].append(run)
            print(f"round {round_index + 1} {name}: start {run['start_ms']:.0f} ms, PSS {run['pss_mib']:.1f} MiB, "
                  f"CPU {run['cpu_percent']:.2f} % ({run['settled_cpu_percent']:.2f} % in the second half, "
                  f"{run['calls']:.2f} calls/s), hidden {run['hidden_cpu_percent']:.2f} % "
                  f"({run['hidden_calls']:.2f} calls/s)", flush=True)
    loads.append(load())
    if not report(results, names, options, loads):
        print("a goal was missed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
