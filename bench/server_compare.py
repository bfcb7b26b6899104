#!/usr/bin/env python3
"""Measures update-apply on a PostgreSQL store side by side with psql
loading the same data, and reports the ratios against their targets.

    server_compare.py --build DIR [--groups 1000] [--items 1000]
                      [--small-groups 100] [--rounds 1] [--work DIR]

DIR is a Release build configured with -DUPDATE_BENCH=ON.  A throwaway
cluster (scripts/pg_cluster.py, durable: fsync on) is started for the run
and stopped at its end.  Every contender loads into the store's own tables,
in a fresh database of its own, whose tables update-apply made beforehand:

  update-apply   update-apply --store postgresql://... script.upd
  psql script    one transaction of INSERT ... ON CONFLICT DO NOTHING, items
                 finding their group by code
  psql \\copy     the same rows pre-parsed, \\copy'd into the two tables in
                 one transaction
  binary COPY    the floor: the very rows update-apply stored, \\copy'd back
                 in binary form in one transaction (the store's tables have
                 no foreign key, so nothing is checked row by row)

The first two then run again on the same database (everything there), and
update-apply once more with 1% new items at random places.  Re-application
is also set beside update-apply over the null store (no server at all),
which is reported and not a target.
What each stored is first compared with what update-apply stored, on the
small script; after every timed run the row counts are checked.  Exits 1
when a target is missed.
"""
import argparse
import atexit
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import pg_cluster  # noqa: E402
from compare import BenchError, print_targets, run_measured  # noqa: E402


def value_fields(kind):
    return {1: 0, 2: 0, 3: 1, 4: 1, 5: 1, 6: 3}[kind]


def read_records(tsv):
    """(groups, items): groups as (code, text), items as (group index,
    number, text, type, [values or None])."""
    groups, items = [], []
    with open(tsv, "rb") as f:
        for line in f:
            fields = line.rstrip(b"\n").split(b"\t")
            if fields[0] == b"G":
                groups.append((fields[1], fields[2]))
            else:
                kind = int(fields[3])
                kept = value_fields(kind)
                values = [int(v) if i < kept else None
                          for i, v in enumerate(fields[4:7])]
                items.append((len(groups), int(fields[1]), fields[2], kind,
                              values))
    return groups, items


def write_psql_script(records, path):
    groups, items = records
    by_group = {}
    for item in items:
        by_group.setdefault(item[0], []).append(item)
    with open(path, "w") as out:
        out.write("BEGIN;\n")
        for index, (code, text) in enumerate(groups, 1):
            c = "'\\x" + code.hex() + "'"
            out.write("INSERT INTO record_group(id, code, text) SELECT"
                      " coalesce(max(id), 0) + 1, " + c + ", '\\x" +
                      text.hex() + "' FROM record_group"
                      " ON CONFLICT (code) DO NOTHING;\n")
            for _, number, itext, kind, values in by_group.get(index, ()):
                vs = ", ".join("NULL" if v is None else str(v) for v in values)
                out.write("INSERT INTO record_item VALUES ((SELECT id FROM"
                          f" record_group WHERE code = {c}), {number}, '\\x"
                          f"{itext.hex()}', {kind}, {vs})"
                          " ON CONFLICT DO NOTHING;\n")
        out.write("COMMIT;\n")


def write_copy_files(records, groups_path, items_path):
    groups, items = records
    with open(groups_path, "w") as out:
        for index, (code, text) in enumerate(groups, 1):
            out.write(f"{index}\t\\\\x{code.hex()}\t\\\\x{text.hex()}\n")
    with open(items_path, "w") as out:
        for group, number, text, kind, values in items:
            vs = "\t".join("\\N" if v is None else str(v) for v in values)
            out.write(f"{group}\t{number}\t\\\\x{text.hex()}\t{kind}\t{vs}\n")


class Bench:
    def __init__(self, args):
        self.args = args
        self.program = os.path.join(args.build, "bin", "update-apply")
        self.server = tempfile.mkdtemp(prefix="bench-pg-", dir="/tmp")
        self.databases = 0

    def psql_command(self, database):
        return [os.path.join(pg_cluster.bin_dir(), "psql"), "-X", "-q",
                "-v", "ON_ERROR_STOP=1", "-h", self.server, "-U", "postgres",
                "-d", database]

    def fresh_database(self):
        """A new database holding an empty store."""
        self.databases += 1
        name = f"bench_{self.databases}"
        pg_cluster.psql(self.server, f"CREATE DATABASE {name}")
        empty = os.path.join(self.args.work, "empty.upd")
        open(empty, "w").close()
        subprocess.run([self.program, "--store", self.uri(name), "--quiet",
                        empty], check=True)
        return name

    def uri(self, name):
        return pg_cluster.uri(self.server, name)

    def counts(self, name):
        out = pg_cluster.psql(self.server, "SELECT (SELECT count(*) FROM"
                              " record_group), (SELECT count(*) FROM"
                              " record_item)", name)
        return tuple(int(n) for n in out.strip().split("|"))

    def dump(self, name):
        return subprocess.run([self.program, "dump", "--store",
                               self.uri(name), "--format", "csv"],
                              check=True, capture_output=True).stdout

    def load(self, contender, name, data):
        """Runs one contender on the database: (seconds, peak KiB)."""
        if contender == "update-apply":
            return run_measured([self.program, "--store", self.uri(name),
                                 "--quiet", data["script"]], None,
                                self.args.work)
        if contender == "psql script":
            return run_measured(self.psql_command(name), data["sql"],
                                self.args.work)
        if contender == "over the null store":
            env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(
                self.args.build, "bench", "null_store"))
            return run_measured([self.program, "--quiet", data["script"]],
                                None, self.args.work, env)
        if contender == "update":
            return run_measured([self.program, "--store", self.uri(name),
                                 "--quiet", data["update"]], None,
                                self.args.work)
        binary = contender == "binary COPY"
        options = " (FORMAT binary)" if binary else ""
        groups = data["stored groups" if binary else "groups"]
        items = data["stored items" if binary else "items"]
        return run_measured(
            self.psql_command(name) + [
                "-c", "BEGIN",
                "-c", f"\\copy record_group FROM '{groups}'{options}",
                "-c", f"\\copy record_item FROM '{items}'{options}",
                "-c", "COMMIT"], None, self.args.work)

    def keep_stored_rows(self, data):
        """The rows update-apply stores for the data set, in COPY's binary
        form, for the floor."""
        name = self.fresh_database()
        self.load("update-apply", name, data)
        for table in ("group", "item"):
            path = os.path.join(os.path.dirname(data["script"]),
                                f"stored-{table}s.bin")
            subprocess.run(self.psql_command(name) + [
                "-c", f"\\copy record_{table} TO '{path}' (FORMAT binary)"],
                check=True)
            data[f"stored {table}s"] = path

    def data_set(self, groups, items, name):
        directory = os.path.join(self.args.work, name)
        os.makedirs(directory, exist_ok=True)
        subprocess.run([os.path.join(self.args.build, "bin",
                                     "make_bench_scripts"), str(groups),
                        str(items), directory], check=True)
        records = read_records(os.path.join(directory, "records.tsv"))
        data = {"script": os.path.join(directory, "script.upd"),
                "update": os.path.join(directory, "update.upd"),
                "sql": os.path.join(directory, "script.psql"),
                "groups": os.path.join(directory, "groups.copy"),
                "items": os.path.join(directory, "items.copy"),
                "lines": groups * (items + 1),
                "counts": (groups, groups * items)}
        write_psql_script(records, data["sql"])
        write_copy_files(records, data["groups"], data["items"])
        return data

    def run(self):
        atexit.register(pg_cluster.stop, self.server)
        pg_cluster.start(self.server, durable=True)
        try:
            return self.measure()
        finally:
            pg_cluster.stop(self.server)

    def measure(self):
        a = self.args
        small = self.data_set(a.small_groups, a.items, "small")
        large = self.data_set(a.groups, a.items, "large")
        contenders = ["update-apply", "psql script", "psql \\copy"]
        self.keep_stored_rows(small)

        # The same records, whichever way they went in.
        reference = None
        for contender in contenders:
            name = self.fresh_database()
            self.load(contender, name, small)
            stored = self.dump(name)
            if reference is None:
                reference = stored
            elif stored != reference:
                raise BenchError(f"{contender} stored other records")
        name = self.fresh_database()
        self.load("binary COPY", name, small)
        if self.dump(name) != reference:
            raise BenchError("binary COPY stored other records")
        self.keep_stored_rows(large)
        contenders += ["binary COPY"]

        best = {}
        for _ in range(a.rounds):
            for contender in contenders:
                name = self.fresh_database()
                runs = [("fresh", contender)]
                if contender in ("update-apply", "psql script"):
                    runs.append(("again", contender))
                if contender == "update-apply":
                    runs.append(("update", contender))
                for kind, who in runs:
                    seconds, peak = self.load(
                        "update" if kind == "update" else who, name, large)
                    counts = self.counts(name)
                    if (counts != large["counts"] if kind != "update" else
                            counts[1] <= large["counts"][1]):
                        raise BenchError(f"{who} ({kind}) left the wrong counts")
                    key = (kind, who)
                    if key not in best or seconds < best[key][0]:
                        best[key] = (seconds, peak)
            seconds, peak = self.load("over the null store", None, large)
            key = ("fresh", "over the null store")
            if key not in best or seconds < best[key][0]:
                best[key] = (seconds, peak)
        _, small_peak = self.load("update-apply", self.fresh_database(), small)

        lines = large["lines"]
        print(f"{lines:,} lines, best of {a.rounds}:")
        for (kind, who), (seconds, peak) in sorted(best.items()):
            print(f"  {who:20} {kind:6} {seconds:8.2f} s "
                  f"{lines / seconds:12,.0f} lines/s {peak / 1024:8.1f} MiB")
        print(f"  update-apply peak memory at {small['lines']:,} lines: "
              f"{small_peak / 1024:.1f} MiB")

        def ratio(kind, other):
            return best[(kind, other)][0] / best[(kind, "update-apply")][0]
        print("  re-application / over the null store, time: "
              f"{best[('again', 'update-apply')][0] / best[('fresh', 'over the null store')][0]:.2f}"
              " (reported, not a target)")
        targets = [
            ("update-apply / binary COPY floor, fresh",
             ratio("fresh", "binary COPY"), ">=", 0.7),
            ("update, 1% new / re-application, time",
             best[("update", "update-apply")][0] /
             best[("again", "update-apply")][0], "<=", 1.3),
            ("update-apply / psql script, fresh",
             ratio("fresh", "psql script"), ">=", 5),
            ("update-apply / psql \\copy, fresh",
             ratio("fresh", "psql \\copy"), ">=", 0.7),
            ("update-apply / psql script, again",
             ratio("again", "psql script"), ">=", 10),
            (f"peak memory, {lines:,} / {small['lines']:,} lines",
             best[("fresh", "update-apply")][1] / small_peak, "<=", 1.2),
        ]
        return 0 if print_targets(targets) else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--groups", type=int, default=1000)
    parser.add_argument("--items", type=int, default=1000)
    parser.add_argument("--small-groups", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--work")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench-server-") as scratch:
        args.work = args.work or scratch
        try:
            return Bench(args).run()
        except (BenchError, subprocess.CalledProcessError) as e:
            print(f"server_compare: {e}", file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
