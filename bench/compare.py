#!/usr/bin/env python3
"""Measures update-apply side by side with the ways a user would otherwise
load the same data, and reports the ratios against their targets.

    compare.py --build DIR [--groups 1000] [--items 1000]
               [--small-groups 100] [--mid-groups 100,300] [--rounds 3]
               [--paired-rounds 9] [--work DIR]

DIR is a Release build configured with -DUPDATE_BENCH=ON (run.sh makes one).
First every contender loads the small script and what each stored is
compared item by item with what update-apply stored.  Then each round runs
every contender on a fresh database file, and once more on the same file
(everything already there), checking the row counts after each run; the
figures are the best of the rounds.  The contenders of the four targets
near a limit go on, on the large script, for more rounds, whose paired
ratios give those targets.  Last, at each of the middle sizes (100 and 300
groups by default), update-apply's fresh load and the ceiling's, with its
connection as a one-shot loader may set it up, run side by side for the
paired rounds.  Exits 1 when a target is missed; stops
at once when a run fails, stores other data or leaves the wrong counts.
"""
import argparse
import csv
import statistics
import io
import json
import os
import sqlite3
import subprocess
import sys
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))


class BenchError(Exception):
    pass


@dataclass
class DataSet:
    directory: str
    groups: int
    items: int

    @property
    def lines(self):
        return self.groups * (self.items + 1)

    def stored_items(self, phase):
        """Items in the store after the phase; the update script adds one
        for every hundred (see bench_records.h)."""
        items = self.groups * self.items
        return items + items // 100 if phase == "update" else items

    def path(self, name):
        return os.path.join(self.directory, name)


def run_measured(argv, stdin_path, scratch, env=None):
    """Runs argv to its end; returns (seconds, peak resident KiB)."""
    # GNU time reports the command's own peak: a child of this script would
    # inherit this interpreter's peak from before its exec.
    peak_file = os.path.join(scratch, "peak.txt")
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file,
                               "--", *argv], stdin=stdin, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        seconds = time.perf_counter() - start
    finally:
        if stdin_path:
            stdin.close()
    if done.returncode != 0:
        raise BenchError(f"{' '.join(argv)} exited {done.returncode}:\n"
                         f"{done.stdout.decode(errors='replace')[-2000:]}")
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1])


def sqlite_counts(database):
    out = subprocess.run(
        ["sqlite3", "-readonly", database,
         "SELECT count(*) FROM groups; SELECT count(*) FROM items;"],
        check=True, capture_output=True, text=True).stdout.split()
    return int(out[0]), int(out[1])


# What each phase of a contender's round loads, and how many items the
# store holds after it.  A contender's phases run in order on one file.
PHASE_SCRIPTS = {"fresh": "script.upd", "again": "script.upd",
                 "update": "update.upd", "shuffled": "shuffled.upd"}


class Contender:
    def __init__(self, name, command, counts, phases=("fresh", "again"),
                 env=None, paired=False, mid=False):
        self.name = name
        self.command = command  # (database, data set, phase) -> (argv, stdin)
        self.counts = counts    # database -> (groups, items), or None
        self.phases = phases
        self.env = env          # environment for its runs, or None
        self.paired = paired    # in a target near a limit (see measure)
        self.mid = mid          # measured at the middle sizes too


def store_schema(build, work):
    """A file of the statements that make an empty store exactly as
    update-apply makes it, read back from one it made."""
    database = fresh_database(os.path.join(work, "schema-store.db"))
    empty = os.path.join(work, "empty.upd")
    open(empty, "w").close()
    subprocess.run([os.path.join(build, "bin", "update-apply"), "--quiet",
                    "--store", database, empty], check=True)
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
        statements = [row[0] for row in db.execute(
            "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY rowid")]
        for pragma in ("application_id", "user_version"):
            value = db.execute(f"PRAGMA {pragma}").fetchone()[0]
            statements.append(f"PRAGMA {pragma} = {int(value)}")
    path = os.path.join(work, "store_schema.sql")
    with open(path, "w") as f:
        f.write(";\n".join(statements) + ";\n")
    fresh_database(database)
    return path


def contenders(build, work):
    update_apply = os.path.join(build, "bin", "update-apply")
    schema = store_schema(build, work)

    def store_counts(database):
        # Through the product: one dump row per item, or one with empty item
        # fields for a group that has none.
        codes, items = set(), 0
        for row in dump_rows(build, database):
            codes.add(row[0])
            items += row[2] != ""
        return len(codes), items

    def apply(db, data, phase):
        return ([update_apply, "--quiet", "--store", db,
                 data.path(PHASE_SCRIPTS[phase])], None)

    null_env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(
        build, "bench", "null_store"))
    return [
        Contender("update-apply", apply, store_counts,
                  phases=("fresh", "again", "update"), paired=True, mid=True),
        Contender("update-apply shuffled", apply, store_counts,
                  phases=("shuffled",), paired=True),
        Contender("over the null store", apply, None, phases=("fresh",),
                  env=null_env, paired=True),
        Contender("durable ceiling",
                  lambda db, data, phase: (
                      [os.path.join(build, "bin", "ceiling_loader"), db,
                       schema, data.path("records.bin")], None),
                  store_counts, phases=("fresh",), paired=True),
        Contender("exclusive ceiling",
                  lambda db, data, phase: (
                      [os.path.join(build, "bin", "ceiling_loader"), db,
                       schema, data.path("records.bin"), "--exclusive"],
                      None),
                  store_counts, phases=("fresh",), paired=True, mid=True),
        Contender("minimal C loader",
                  lambda db, data, phase: (
                      [os.path.join(build, "bin", "sqlite_loader"), db,
                       data.path("schema.sql"), data.path("records.tsv")],
                      None),
                  sqlite_counts),
        Contender("sqlite3 shell",
                  lambda db, data, phase: (["sqlite3", "-bail", db],
                                           data.path("script.sql")),
                  sqlite_counts),
        Contender("Python sqlite3",
                  lambda db, data, phase: (
                      [sys.executable, os.path.join(HERE, "python_loader.py"),
                       db, data.path("schema.sql"), data.path("records.tsv")],
                      None),
                  sqlite_counts),
    ]


def fresh_database(path):
    for suffix in ("", "-journal", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    return path


def make_data(build, work, groups, items):
    directory = os.path.join(work, f"data-{groups}x{items}")
    os.makedirs(directory, exist_ok=True)
    subprocess.run([os.path.join(build, "bin", "make_bench_scripts"),
                    str(groups), str(items), directory], check=True)
    return DataSet(directory, groups, items)


def dump_rows(build, database):
    """The rows of update-apply dump --format csv, bytes as stored, header
    left out."""
    dump = subprocess.run(
        [os.path.join(build, "bin", "update-apply"), "dump", "--store",
         database, "--format", "csv", "--csv-bytes=raw"],
        check=True, capture_output=True).stdout.decode("latin-1")
    rows = csv.reader(io.StringIO(dump, newline=""))
    next(rows)
    return rows


def stored_rows(build, database):
    """Every item of our store as (code, group text, number, text, type,
    values), values as the 32-bit numbers they are."""
    for code, group_text, number, text, kind, *values in dump_rows(build, database):
        if number == "":
            continue
        ints = [int(v) if v else 0 for v in values]
        yield (code.rstrip(" "), group_text.rstrip(" "), int(number),
               text.rstrip(" "), int(kind),
               tuple(v - 2**32 if v >= 2**31 else v for v in ints))


def yardstick_rows(database):
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as db:
        for row in db.execute(
                "SELECT g.code, g.text, i.number, i.text, i.type, i.value0,"
                " i.value1, i.value2 FROM items i JOIN groups g"
                " ON g.id = i.group_id ORDER BY g.id, i.number"):
            yield (row[0].rstrip(" "), row[1].rstrip(" "), row[2],
                   row[3].rstrip(" "), row[4], tuple(row[5:]))


def check_same_data(build, contender_list, data, work):
    """Loads data with every contender and compares what each stored, item
    by item, with what update-apply stored."""
    databases = {}
    for contender in contender_list:
        if contender.counts is None or "fresh" not in contender.phases:
            continue
        database = fresh_database(
            os.path.join(work, f"check-{len(databases)}.db"))
        argv, stdin = contender.command(database, data, "fresh")
        run_measured(argv, stdin, work)
        databases[contender.name] = database
    ours = list(stored_rows(build, databases["update-apply"]))
    if len(ours) != data.groups * data.items:
        raise BenchError(f"update-apply stored {len(ours)} items, "
                         f"not {data.groups * data.items}")
    stored_like_ours = {"durable ceiling", "exclusive ceiling"}
    for name, database in databases.items():
        theirs = (ours if name == "update-apply" else
                  list(stored_rows(build, database)) if name in stored_like_ours
                  else list(yardstick_rows(database)))
        if theirs != ours:
            at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b),
                      min(len(ours), len(theirs)))
            raise BenchError(
                f"{name} stored other data than update-apply, from item {at}:\n"
                f"  update-apply: {ours[at] if at < len(ours) else 'nothing'}\n"
                f"  {name}: {theirs[at] if at < len(theirs) else 'nothing'}")
    for database in databases.values():
        fresh_database(database)


def measure(contender_list, data_sets, work, rounds, paired_rounds):
    """runs[(contender, lines, phase)] = [(seconds, peak KiB)], one a round:
    in each round every contender runs once, so the runs of a round were
    made side by side.  Past the first rounds, up to paired_rounds, only
    the paired contenders run, on the first data set: their targets sit
    within a few percent of a limit, and on a machine whose processors
    differ in speed from run to run, the median of three ratios is mostly
    the luck of the draw."""
    runs = {}
    for round_number in range(1, max(rounds, paired_rounds) + 1):
        for data in data_sets:
            for contender in contender_list:
                if round_number > rounds and not (
                        contender.paired and data is data_sets[0]):
                    continue
                database = fresh_database(os.path.join(work, "bench.db"))
                for phase in contender.phases:
                    argv, stdin = contender.command(database, data, phase)
                    seconds, peak = run_measured(argv, stdin, work,
                                                 contender.env)
                    if contender.counts is not None:
                        counts = contender.counts(database)
                        wanted = (data.groups, data.stored_items(phase))
                        if counts != wanted:
                            raise BenchError(
                                f"{contender.name} ({phase}, {data.lines} "
                                f"lines) left {counts[0]} groups and "
                                f"{counts[1]} items, not {wanted[0]} and "
                                f"{wanted[1]}")
                    runs.setdefault((contender.name, data.lines, phase),
                                    []).append((seconds, peak))
                    print(f"  round {round_number}: {contender.name:22} "
                          f"{data.lines:>8} lines {phase:8} {seconds:7.2f} s "
                          f"{peak / 1024:7.1f} MiB", flush=True)
        fresh_database(os.path.join(work, "bench.db"))
    return runs


def measure_mid(contender_list, data_sets, work, rounds):
    """runs[(contender, lines, "fresh")] for the contenders measured at the
    middle sizes, a fresh load each, side by side in each round."""
    runs = {}
    for round_number in range(1, rounds + 1):
        for data in data_sets:
            for contender in contender_list:
                if not contender.mid:
                    continue
                database = fresh_database(os.path.join(work, "bench.db"))
                argv, stdin = contender.command(database, data, "fresh")
                seconds, peak = run_measured(argv, stdin, work, contender.env)
                counts = contender.counts(database)
                if counts != (data.groups, data.stored_items("fresh")):
                    raise BenchError(f"{contender.name} (fresh, {data.lines} "
                                     f"lines) left {counts[0]} groups and "
                                     f"{counts[1]} items")
                runs.setdefault((contender.name, data.lines, "fresh"),
                                []).append((seconds, peak))
                print(f"  round {round_number}: {contender.name:22} "
                      f"{data.lines:>8} lines fresh    {seconds:7.2f} s",
                      flush=True)
    fresh_database(os.path.join(work, "bench.db"))
    return runs


def best_of(runs, rounds):
    """best[key] = (fastest seconds, highest peak KiB) over the first rounds,
    which every contender ran."""
    return {key: (min(s for s, _ in values[:rounds]),
                  max(p for _, p in values[:rounds]))
            for key, values in runs.items()}


def measure_pieces(build, repetitions=10):
    """Fastest real time per iteration of each piece, in ns; None if skipped.
    Repetitions of all pieces are interleaved, and the fastest is the one
    that other work on the machine disturbed least."""
    out = subprocess.run(
        [os.path.join(build, "bin", "bench_pieces"), "--benchmark_format=json",
         f"--benchmark_repetitions={repetitions}",
         "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    pieces = {}
    for entry in json.loads(out)["benchmarks"]:
        name = entry["run_name"]
        if entry.get("error_occurred"):
            pieces[name] = None
        elif entry.get("run_type") == "iteration":
            ns = entry["real_time"] * scale[entry["time_unit"]]
            if pieces.get(name) is None or ns < pieces[name]["ns"]:
                pieces[name] = dict(entry, ns=ns)
    return pieces


PIECE_ORDER = ["BytePass", "Scanner", "PluginOverNullStore", "StoreAddItems",
               "StoreFindItems"]


def peaks(best, names, sizes):
    """The contenders' highest peak memory in KiB at each size, any phase."""
    return {size: max(peak for (name, lines, _), (_, peak) in best.items()
                      if name in names and lines == size) for size in sizes}


def median_ratio(runs, lines, over, under):
    """The median over the rounds of over's time / under's time in the same
    round; over and under are (contender, phase)."""
    a = runs[(over[0], lines, over[1])]
    b = runs[(under[0], lines, under[1])]
    return statistics.median(x[0] / y[0] for x, y in zip(a, b))


def print_figures(best, pieces, large, small):
    print(f"\n{large.lines:,} lines; peak memory also for {small.lines:,}")
    print(f"{'':32}{'best s':>8}{'lines/s':>12}"
          f"{'peak MiB':>10}{'(small)':>10}")
    for name, lines, phase in best:
        if lines != large.lines:
            continue
        seconds, peak = best[(name, lines, phase)]
        small_peak = best.get((name, small.lines, phase), (0, 0))[1]
        print(f"{name + ', ' + phase:32}{seconds:>8.2f}"
              f"{lines / seconds:>12,.0f}{peak / 1024:>10.1f}"
              f"{small_peak / 1024:>10.1f}")

    print()
    known = lambda name: (PIECE_ORDER.index(name) if name in PIECE_ORDER
                          else len(PIECE_ORDER))
    for name in sorted(pieces, key=known):
        piece = pieces[name]
        if piece is None:
            print(f"{name:20} skipped (see bench_pieces)")
            continue
        figures = [f"{piece['ns'] / 1e3:10.1f} us an iteration"]
        if "bytes_per_second" in piece:
            figures.append(f"{piece['bytes_per_second'] / 1e6:,.0f} MB/s")
        if "items_per_second" in piece:
            figures.append(f"{piece['items_per_second']:,.0f} per s")
        print(f"{name:20}" + "  ".join(figures))


def targets(runs, best, pieces, large, small, mid_runs, mid_sizes):
    """(what, ratio or None, relation, target) for every target."""
    def speedup(phase, other):
        # Lines per second over lines per second: the inverse time ratio.
        return (best[(other, large.lines, phase)][0] /
                best[("update-apply", large.lines, phase)][0])

    ours = peaks(best, ("update-apply", "update-apply shuffled"),
                 (large.lines, small.lines))
    paired = lambda over, under: median_ratio(runs, large.lines, over, under)
    plugin, floor = pieces.get("PluginOverNullStore"), pieces.get("BytePass")
    return [
        ("update-apply / minimal C loader, fresh",
         speedup("fresh", "minimal C loader"), ">=", 1.1),
        ("update-apply / sqlite3 shell, fresh",
         speedup("fresh", "sqlite3 shell"), ">=", 4.0),
        ("update-apply / Python sqlite3, fresh",
         speedup("fresh", "Python sqlite3"), ">=", 3.0),
        ("update-apply / minimal C loader, again",
         speedup("again", "minimal C loader"), ">=", 1.0),
        ("plug-in over null store / byte pass, time",
         plugin["ns"] / floor["ns"] if plugin and floor else None, "<=", 4.0),
        (f"peak memory, {large.lines:,} / {small.lines:,} lines",
         ours[large.lines] / ours[small.lines], "<=", 1.2),
        ("fresh / durable ceiling, time",
         paired(("update-apply", "fresh"), ("durable ceiling", "fresh")),
         "<=", 1.15),
        ("shuffled items / ascending, fresh, time",
         paired(("update-apply shuffled", "shuffled"),
                ("update-apply", "fresh")), "<=", 1.2),
        ("re-application / over the null store, time",
         paired(("update-apply", "again"), ("over the null store", "fresh")),
         "<=", 1.25),
        ("update, 1% new / re-application, time",
         paired(("update-apply", "update"), ("update-apply", "again")),
         "<=", 1.3),
    ] + [
        (f"fresh / exclusive ceiling, {data.lines:,} lines",
         median_ratio(mid_runs, data.lines, ("update-apply", "fresh"),
                      ("exclusive ceiling", "fresh")), "<=", 1.15)
        for data in mid_sizes
    ]


def print_targets(checks):
    """Prints one line per target; returns whether all passed."""
    print()
    all_pass = True
    for what, value, relation, target in checks:
        ok = value is not None and (value >= target if relation == ">="
                                    else value <= target)
        all_pass &= ok
        shown = "n/a" if value is None else f"{value:.2f}"
        print(f"{what:46} {shown:>6}  target {relation} {target:<4}  "
              f"{'PASS' if ok else 'FAIL'}")
    return all_pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--groups", type=int, default=1000)
    parser.add_argument("--items", type=int, default=1000)
    parser.add_argument("--small-groups", type=int, default=100)
    parser.add_argument("--mid-groups", default="100,300",
                        help="groups of the middle sizes, comma-separated")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--paired-rounds", type=int, default=9)
    parser.add_argument("--work", help="scratch folder (default BUILD/bench-runs)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "bench-runs"))
    os.makedirs(work, exist_ok=True)

    try:
        print("generating scripts", flush=True)
        large = make_data(build, work, args.groups, args.items)
        small = make_data(build, work, args.small_groups, args.items)
        mid_sizes = [make_data(build, work, int(groups), args.items)
                     for groups in args.mid_groups.split(",") if groups]
        print("measuring the pieces", flush=True)
        pieces = measure_pieces(build)
        print("checking that every contender stores the same data", flush=True)
        contender_list = contenders(build, work)
        check_same_data(build, contender_list, small, work)
        print("measuring whole runs", flush=True)
        runs = measure([c for c in contender_list
                        if c.name != "exclusive ceiling"],
                       [large, small], work, args.rounds, args.paired_rounds)
        print("measuring the middle sizes", flush=True)
        mid_runs = measure_mid(contender_list, mid_sizes, work,
                               args.paired_rounds)
    except (BenchError, subprocess.CalledProcessError) as e:
        stderr = getattr(e, "stderr", None)
        sys.exit(f"compare.py: {e}" + (f"\n{stderr}" if stderr else ""))
    best = best_of(runs, args.rounds)
    print_figures(best, pieces, large, small)
    checks = targets(runs, best, pieces, large, small, mid_runs, mid_sizes)
    return 0 if print_targets(checks) else 1


if __name__ == "__main__":
    sys.exit(main())
