"""The history of runs: update-apply log, and dump --session."""

import hashlib
import json
import re
import subprocess

from update_apply_tests import Workspace, run

RUNS = [
    {"fruit.upd": 'ADD_GROUP "FRUIT","Fruit"\nADD_ITEM 1,"Apple",1\n'
                  'ADD_ITEM 2,"Plum",3,1F\n'},
    # Adds nothing: everything is there already.
    {"again.upd": 'ADD_GROUP "FRUIT","Fruit"\nADD_ITEM 2,"Plum",3,1F\n'},
    {"more.upd": 'ADD_GROUP "FRUIT","Fruit"\nADD_ITEM 42,"Quince",5,7\n',
     "veg.upd": 'ADD_GROUP "VEG","Vegetables"\nADD_ITEM 1,"Leek",1\n'},
]

SUMMARY = re.compile(rb"(\d+) lines? read, (\d+) groups? added, "
                     rb"(\d+) items? added")


class LogTest(Workspace):
    def setUp(self):
        super().setUp()
        self.printed = []
        for scripts in RUNS:
            paths = [self.script(name, text) for name, text in scripts.items()]
            _, err = self.apply(*[p.name for p in paths])
            lines, groups, items = map(int, SUMMARY.search(err).groups())
            self.printed.append((scripts, lines, groups, items))

    def log(self, *options):
        status, out, err = run(["log", "--store", self.store, *options],
                               cwd=self.dir)
        self.assertEqual(status, 0, err)
        return out

    def test_log_tells_each_run_newest_first_as_it_printed_it(self):
        sessions = json.loads(self.log("--format", "json"))
        self.assertEqual(len(sessions), len(RUNS))
        serials = [s["session"] for s in sessions]
        self.assertEqual(serials, sorted(serials, reverse=True))
        for session, (scripts, lines, groups, items) in zip(
                reversed(sessions), self.printed):
            self.assertEqual(
                (session["lines_read"], session["groups_added"],
                 session["items_added"]), (lines, groups, items))
            self.assertEqual(session["scripts"], [
                {"name": name, "size": len(text.encode()),
                 "digest": "sha256:" + hashlib.sha256(text.encode()).hexdigest()}
                for name, text in scripts.items()])
            self.assertRegex(session["program"], r"^update-apply \S+$")
            self.assertRegex(session["ended"],
                             r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertTrue(session["host"] and session["user"])
        self.assertEqual(json.loads(self.log("--format=json", "--limit=1")),
                         sessions[:1])
        table = self.log().decode()
        self.assertEqual(table.count("\nsession ") + 1, len(RUNS))
        self.assertIn(f"session {serials[0]} ", table.splitlines()[0])
        self.assertIn("  fruit.upd  " + str(len(RUNS[0]["fruit.upd"])) +
                      " bytes  sha256:", table)
        self.assertIn("2 lines read, 0 groups added, 0 items added", table)

    def test_dump_of_a_session_shows_only_what_it_added_in_every_format(self):
        first, nothing, last = sorted(
            s["session"] for s in json.loads(self.log("--format", "json")))
        expected = {
            first: [("FRUIT", "Fruit", [(1, "Apple", 1, []),
                                        (2, "Plum", 3, [0x1F])])],
            nothing: [],
            last: [("FRUIT", "Fruit", [(42, "Quince", 5, [7])]),
                   ("VEG", "Vegetables", [(1, "Leek", 1, [])])],
            # Before history: nothing in a store that was made with it.
            0: [],
        }
        for serial, contents in expected.items():
            with self.subTest(session=serial):
                document = json.loads(self.dump("json", "--session", serial))
                self.assertEqual(
                    [(g["code"], g["text"],
                      [(i["number"], i["text"], i["type"], i["values"])
                       for i in g["items"]]) for g in document["groups"]],
                    contents)
        csv = self.dump("csv", "--session", last).decode().splitlines()
        self.assertEqual(csv[1:], ["FRUIT,Fruit,42,Quince,5,7,,",
                                   "VEG,Vegetables,1,Leek,1,,,"])
        self.assertEqual(self.dump("script", "--session", last).decode(),
                         RUNS[2]["more.upd"] + RUNS[2]["veg.upd"])
        table = self.dump("table", "--session", first).decode()
        self.assertIn("Plum", table)
        self.assertNotIn("Quince", table)

    def test_the_views_name_the_adding_session(self):
        done = json.loads(self.log("--format", "json"))
        last = done[0]
        rows = run_sqlite(self.store,
                          "SELECT item_number, added_session, added_at"
                          " FROM items_view WHERE group_code = 'FRUIT'"
                          " AND item_number = 42")
        self.assertEqual(rows, f"42|{last['session']}|{last['ended']}\n")

    def test_runs_that_keep_nothing_are_not_in_the_log(self):
        bad = self.script("bad.upd", 'ADD_GROUP "NEW","New"\nADD_ITEM x\n')
        self.apply("--strict", bad.name, expect=1)
        self.apply("--dry-run", bad.name)
        self.assertEqual(len(json.loads(self.log("--format", "json"))),
                         len(RUNS))

    def test_usage_errors(self):
        for args in (["log", "--limit", "-1"], ["log", "x.upd"],
                     ["dump", "--session", "one"], ["log", "--format", "csv"]):
            with self.subTest(args=args):
                status, out, _ = run(args, cwd=self.dir)
                self.assertEqual((status, out), (2, b""))


def run_sqlite(store, sql):
    return subprocess.run(["sqlite3", str(store), sql], capture_output=True,
                          check=True, text=True).stdout
