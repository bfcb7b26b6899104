"""A store that someone gave an index, a trigger or a view of their own is
read as it is, with a warning naming each and the statement that removes
it; what writes to it is refused, saying the same, and the file is left as
it was."""

import pathlib
import sqlite3

from fault_run import host

SCRIPT = ('ADD_GROUP "FRUIT","Fruit"\nADD_ITEM 1,"Apple",5,7\n'
          'ADD_ITEM 2,"Pear",6,1,2,3\nADD_GROUP "TOOLS","Tools"\n')
MORE = 'ADD_GROUP "FRUIT","Fruit"\nADD_ITEM 3,"Plum",1\n'

# What is added, and how the warning names it.
EXTRAS = [
    ("CREATE INDEX ix ON record_item(text)",
     "index ix on record_item (DROP INDEX ix removes it)"),
    ('CREATE VIEW "my view" AS SELECT 1',
     'view "my view" (DROP VIEW "my view" removes it)'),
    ('CREATE TRIGGER "order" AFTER INSERT ON record_group '
     "BEGIN DELETE FROM record_item; END",
     'trigger "order" on record_group (DROP TRIGGER "order" removes it)'),
]


class ReadableExtrasTest(host.StoreTestCase):
    def setUp(self):
        super().setUp()
        self.db = self.dir / "s.db"
        self.apply(self.db, self.write("s.upd", SCRIPT))
        self.plain = {fmt: self.dump(self.db, fmt) for fmt in ("json", "script")}
        connection = sqlite3.connect(self.db, isolation_level=None)
        connection.executescript(";".join(sql for sql, _ in EXTRAS))
        connection.close()
        self.before = pathlib.Path(self.db).read_bytes()
        # Named in the order of their names.
        self.named = ("s.db: it has " + ", ".join(n for _, n in EXTRAS) +
                      ", which this program does not make")

    def assert_unchanged(self):
        self.assertEqual(pathlib.Path(self.db).read_bytes(), self.before)

    def test_dump_and_dry_run_read_it_with_a_warning(self):
        warning = (f"update-apply: warning: {self.named}; it is read as it "
                   "is, but not written to\n").encode()
        for fmt in ("json", "script"):
            with self.subTest(format=fmt):
                done = host.run(["dump", "--store", "s.db", "--format", fmt],
                                cwd=self.dir)
                self.assertEqual((done.returncode, done.stderr), (0, warning))
                self.assertEqual(done.stdout, self.plain[fmt])
        more = self.write("more.upd", MORE)
        done = host.run(["--dry-run", "--store", "s.db", more], cwd=self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(done.stderr.startswith(warning), done.stderr)
        self.assertIn(b'would add item "FRUIT" 3 "Plum"', done.stdout)
        self.assert_unchanged()

    def test_writing_is_refused_naming_what_removes_each(self):
        done = host.run(["--store", "s.db", self.write("more.upd", MORE)],
                        cwd=self.dir)
        self.assert_ended_cleanly(done, (1,))
        self.assertEqual(
            done.stderr.decode(),
            "update-apply: cannot open the store: s.db: not a record store "
            f"as this program makes it: {self.named[len('s.db: '):]}; it can "
            "be read, but not written to; the file was left as it is\n"
            "update-apply: nothing was applied\n")
        self.assert_unchanged()
        # Removed as the message says, the store takes writes again.
        connection = sqlite3.connect(self.db, isolation_level=None)
        for _, named in EXTRAS:
            connection.execute(named.split("(", 1)[1].split(" removes")[0])
        connection.close()
        self.apply(self.db, self.write("more.upd", MORE))
        self.assertIn(b'"Plum"', self.dump(self.db, "json"))
