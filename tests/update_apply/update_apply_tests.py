"""update-apply run as a user runs it: the real executable, the real plug-in
and store, real files in a temporary directory.

The build passes paths in the environment (see CMakeLists.txt)."""

import csv
import io
import json
import os
import pathlib
import shlex
import subprocess
import tempfile
import unittest

PROGRAM = os.environ["UPDATE_APPLY"]
SAMPLE = pathlib.Path(os.environ["SAMPLE_SCRIPT"])
# The Windows build's update-apply.exe runs under a runner (wine, with its
# prefix), named by UPDATE_APPLY_RUNNER; the same tests then check it.
RUNNER = shlex.split(os.environ.get("UPDATE_APPLY_RUNNER", ""))
WINDOWS = PROGRAM.endswith(".exe")


def command(*args, program=PROGRAM):
    """The command line that runs the program with args."""
    return [*RUNNER, str(program), *map(str, args)]


def posix_only(why):
    """Skips a test that needs what only the POSIX build has."""
    return unittest.skipIf(WINDOWS, f"POSIX only: {why}")


def scratch_folder():
    """Where the Windows program keeps its scratch files: %TEMP% in the wine
    prefix.  The tests that look there take turns (see CMakeLists.txt)."""
    def in_wine(*args):
        return subprocess.run([*RUNNER, *args], capture_output=True,
                              check=True, timeout=60).stdout.decode().strip()
    return pathlib.Path(in_wine("winepath", "-u", in_wine("cmd", "/c", "echo %TEMP%")))


def run(args, stdin=b"", cwd=None, env=None, program=PROGRAM):
    """Runs the program; returns (status, stdout, stderr) as bytes."""
    environment = {k: v for k, v in os.environ.items() if k != "RECORD_STORE"}
    environment.update(env or {})
    done = subprocess.run(command(*args, program=program), input=stdin,
                          capture_output=True, cwd=cwd, env=environment,
                          timeout=120)
    return done.returncode, done.stdout, done.stderr


class Workspace(unittest.TestCase):
    """Each test gets a temporary directory with a store path in it."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self._tmp.name)
        self.store = self.dir / "records.db"

    def tearDown(self):
        self._tmp.cleanup()

    def script(self, name, content):
        path = self.dir / name
        path.write_bytes(content if isinstance(content, bytes)
                         else content.encode())
        return path

    def apply(self, *args, store=None, stdin=b"", env=None, expect=0):
        status, out, err = run(["--store", store or self.store, *args],
                               stdin=stdin, cwd=self.dir, env=env)
        self.assertEqual(status, expect, err.decode(errors="replace"))
        return out, err

    def dump(self, fmt="json", *options, store=None, expect=0):
        status, out, err = run(["dump", "--store", store or self.store,
                                "--format", fmt, *options], cwd=self.dir)
        self.assertEqual(status, expect, err.decode(errors="replace"))
        return out

    def contents(self, store=None):
        """The store as (code, text, [(number, text, type, values)])."""
        document = json.loads(self.dump("json", store=store))
        return [(g["code"], g["text"],
                 [(i["number"], i["text"], i["type"], i["values"])
                  for i in g["items"]])
                for g in document["groups"]]


SAMPLE_CONTENTS = [
    ("FRUIT", "Fruit and vegetables", [
        (1, "Apple", 1, []),
        (2, "Pear, conference", 2, []),
        (3, "Plum", 3, [0x1F]),
        (4, "Quince", 4, [0xCAFE]),
        (5, "Cherry", 5, [-42]),
        (6, "Grape", 6, [10, 20, 30]),
        (7, "Lemon", 5, [7]),
    ]),
    ("TOOLS", "Tools", [
        (10, "Hammer", 5, [1200]),
        (11, "Saw", 6, [1, 2, 3]),
        (12, "Chisel", 3, [0xFFFFFFFF]),
    ]),
    ("EMPTY", "A group without items", []),
]


class CommandLineTest(Workspace):
    def test_help_and_version_print_on_standard_output(self):
        for args, start in ((["--help"], b"Usage: update-apply [OPTION]..."),
                            (["dump", "--help"], b"Usage: update-apply dump"),
                            (["--version"], b"update-apply ")):
            with self.subTest(args=args):
                status, out, err = run(args)
                self.assertEqual((status, err), (0, b""))
                self.assertTrue(out.startswith(start), out)

    def test_help_documents_the_json_convention_and_csv_columns(self):
        _, out, _ = run(["--help"])
        self.assertIn(b'"code_hex"', out)
        self.assertIn(b"0 to 4294967295", out)
        self.assertIn(b"group_code, group_text", out)
        self.assertIn(b"--csv-bytes=escape|raw", out)

    def test_usage_errors_exit_with_2(self):
        cases = [
            (["--bogus", "x.upd"], b"update-apply: unrecognized option '--bogus'"),
            ([], b"update-apply: no script given"),
            (["dump", "--format", "xml"], b"update-apply: invalid format 'xml'"),
            (["dump", "--format", "csv", "--csv-bytes", "latin1"],
             b"invalid --csv-bytes 'latin1'"),
            (["dump", "--csv-bytes", "raw"], b"goes only with --format csv"),
            (["-", "-"], b"given more than once"),
            (["x.upd", "dump"], b"dump takes no scripts"),
            (["--store"], b"--store"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run(args, cwd=self.dir)
                self.assertEqual(status, 2)
                self.assertIn(message, err)
                self.assertIn(b"Try 'update-apply --help'", err)
                self.assertEqual(out, b"")


class ApplyTest(Workspace):
    def test_sample_script_is_applied(self):
        out, err = self.apply(SAMPLE)
        self.assertEqual(out, b"")
        self.assertEqual(
            err, b"update-apply: 21 lines read, 3 groups added, 10 items added\n")
        self.assertEqual(self.contents(), SAMPLE_CONTENTS)

    def test_scripts_and_stores_are_named_in_any_letters(self):
        folder = self.dir / "Größe €"
        folder.mkdir()
        script = self.script("Größe €/Äpfel 林檎.upd",
                             'ADD_GROUP "FRUIT","Fruit"\nADD_ITEM 1,Apple,1\n')
        store = folder / "störe ✓.db"
        _, err = self.apply("Größe €/Äpfel 林檎.upd", store=store, expect=0)
        self.assertIn("update-apply: Größe €/Äpfel 林檎.upd:2: warning:".encode(),
                      err)
        self.assertTrue(store.exists())
        self.assertEqual(self.contents(store=store)[0][:2], ("FRUIT", "Fruit"))
        self.assertTrue(script.exists())

    def test_second_application_adds_nothing(self):
        self.apply(SAMPLE)
        before = self.dump("script")
        _, err = self.apply(SAMPLE)
        self.assertEqual(
            err, b"update-apply: 21 lines read, 0 groups added, 0 items added\n")
        self.assertEqual(self.dump("script"), before)

    def test_scripts_run_in_one_session_in_order(self):
        # The second script's items go to the group the first made current.
        first = self.script("first.upd", 'ADD_GROUP "G","Group"\n')
        second = self.script("second.upd", 'ADD_ITEM 1,"One",1\n')
        _, err = self.apply(first, "-", second,
                            stdin=b'ADD_ITEM 2,"Two",5,2\n')
        self.assertIn(b"3 lines read, 1 group added, 2 items added", err)
        self.assertEqual(self.contents(), [
            ("G", "Group", [(1, "One", 1, []), (2, "Two", 5, [2])])])

    def test_lines_reach_the_plugin_with_their_line_ends(self):
        # A quote left open runs to the end of the line, line end included.
        script = self.script("ends.upd",
                             b'ADD_GROUP "CR","crlf\r\nADD_GROUP "LF","lf\n'
                             b'ADD_GROUP "LAST","no end')
        self.apply(script)
        self.assertEqual([(code, text) for code, text, _ in self.contents()],
                         [("CR", "crlf\r\n"), ("LF", "lf\n"),
                          ("LAST", "no end")])

    def test_byte_order_mark_is_dropped_with_a_note(self):
        script = self.script("bom.upd",
                             b'\xef\xbb\xbfADD_GROUP "G","Group"\r\n')
        _, err = self.apply(script)
        self.assertIn(b"update-apply: bom.upd:1: note: dropped the UTF-8 "
                      b"byte order mark", err.replace(str(self.dir).encode() + b"/", b""))
        self.assertEqual(self.contents(), [("G", "Group", [])])

    def test_megabyte_lines_work(self):
        huge = b"x" * (1 << 20)
        script = self.script("long.upd", b"REM " + huge + b"\n" +
                             b'ADD_GROUP "G","' + huge + b'"\n' +
                             b'ADD_ITEM 1,"Short",5,7,' + huge + b"\n")
        _, err = self.apply(script)
        self.assertIn(b"3 lines read, 1 group added, 1 item added", err)
        self.assertEqual(self.contents(),
                         [("G", "x" * 80, [(1, "Short", 5, [7])])])

    def test_quiet_prints_nothing_on_success(self):
        bom = self.script("bom.upd", b'\xef\xbb\xbfADD_GROUP "G","Group"\n')
        out, err = self.apply("--quiet", SAMPLE, bom)
        self.assertEqual((out, err), (b"", b""))

    def test_no_progress_line_when_standard_error_is_not_a_terminal(self):
        lines = "".join(f'ADD_ITEM {n},"Item {n}",5,{n}\n' for n in range(20000))
        script = self.script("big.upd", 'ADD_GROUP "G","Group"\n' + lines)
        _, err = self.apply(script)
        self.assertNotIn(b"\r", err)
        self.assertEqual(err.count(b"\n"), 1)


class DryRunTest(Workspace):
    def test_dry_run_lists_additions_and_leaves_the_store_unchanged(self):
        self.apply(SAMPLE)
        before = self.dump("script")
        script = self.script("more.upd", "\n".join([
            'ADD_GROUP "FRUIT","Fruit"',
            'ADD_ITEM 1,"Apple",1',
            'ADD_ITEM 8,"Fig",4,0x10',
            'ADD_GROUP "NEW","New, group"',
            'ADD_ITEM 1,"First",6,1,2,3',
        ]) + "\n")
        out, err = self.apply("--dry-run", script)
        self.assertEqual(out.decode().splitlines(), [
            'would add item "FRUIT" 8 "Fig" type 4 0x00000010',
            'would add group "NEW" "New, group"',
            'would add item "NEW" 1 "First" type 6 1 2 3',
            f'{script}:1: differs: group "FRUIT" holds "Fruit and '
            'vegetables"; the line says "Fruit"',
        ])
        self.assertEqual(err, b"update-apply: dry run: 5 lines read, 1 group "
                              b"and 2 items would have been added; the store "
                              b"is unchanged\n")
        self.assertEqual(self.dump("script"), before)


class InputErrorTest(Workspace):
    def test_unusable_scripts_are_refused_before_anything_is_applied(self):
        good = self.script("good.upd", 'ADD_GROUP "G","Group"\n')
        # Not "nul.upd": Windows takes that for its NUL device.
        self.script("has-nul.upd", b'REM\nADD_GROUP "A","B"\nADD_\0ITEM 1\n')
        (self.dir / "folder.upd").mkdir()
        cases = [
            (["missing.upd"],
             b"update-apply: missing.upd: cannot open: No such file or directory\n"),
            (["folder.upd"],
             b"update-apply: folder.upd: cannot read: Is a directory\n"),
            (["has-nul.upd"],
             b"update-apply: has-nul.upd:3: NUL byte in column 5; a script must "
             b"be text\n"),
            (["-"],
             b"update-apply: (standard input):2: NUL byte in column 1; a "
             b"script must be text\n"),
        ]
        for scripts, message in cases:
            with self.subTest(scripts=scripts):
                # The good script comes first and still is not applied.
                status, out, err = run(["--store", self.store, good, *scripts],
                                       stdin=b"REM\n\0\n", cwd=self.dir)
                self.assertEqual(status, 1)
                self.assertEqual(err, message + b"update-apply: nothing was applied\n")
                self.assertFalse(self.store.exists())

    @posix_only("file modes")
    @unittest.skipIf(os.geteuid() == 0, "root reads any file")
    def test_unreadable_script(self):
        script = self.script("secret.upd", 'ADD_GROUP "G","Group"\n')
        script.chmod(0)
        status, _, err = run([script.name], cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertIn(b"secret.upd: cannot open: Permission denied", err)


class PluginErrorTest(Workspace):
    def test_plugins_that_cannot_be_used(self):
        not_elf = self.script("text.so", "not a library\n")
        partial = os.environ.get("PARTIAL_PLUGIN")
        cases = [
            (self.dir / "missing.so",
             [b"cannot load the plug-in: ", b"missing.so",
              b"No such file or directory"]),
            (not_elf, [b"cannot load the plug-in: ", b"text.so"]),
        ]
        if partial:  # the stand-in plug-ins are built on Linux only
            cases.append((partial, [partial.encode() + b": not an update "
                                    b"plug-in: it has no update_close"]))
        for plugin, parts in cases:
            with self.subTest(plugin=plugin):
                status, _, err = run(["--plugin", plugin, SAMPLE], cwd=self.dir)
                self.assertEqual(status, 1)
                self.assertTrue(err.startswith(b"update-apply: "), err)
                for part in parts:
                    self.assertIn(part, err)

    def test_a_plugin_name_without_a_slash_is_a_file_here(self):
        status, _, err = run(["--plugin", "libupdate_plugin.so", SAMPLE],
                             cwd=self.dir)
        self.assertEqual(status, 1)
        # On Windows the loader searches for any path that is not full.
        here = (self.dir.name.encode() + b"\\" if WINDOWS else b"./")
        self.assertIn(here + b"libupdate_plugin.so", err)


# The store that the plug-in brings in is chosen by LD_LIBRARY_PATH; on
# Windows it is always the record_store.dll beside the plug-in.
stand_in_store = posix_only("a stand-in store chosen by LD_LIBRARY_PATH")


class StoreErrorTest(Workspace):
    def test_store_that_cannot_be_opened_gives_its_reason(self):
        store = self.dir / "no-such-folder" / "records.db"
        status, _, err = run(["--store", store, SAMPLE], cwd=self.dir)
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith(b"update-apply: cannot open the store: "
                                       + str(store).encode() + b": "), err)

    def failing(self, ordinal, *args):
        log = self.dir / "store.log"
        env = {"LD_LIBRARY_PATH": os.environ["FAILING_STORE_DIR"],
               "FAILING_STORE_ORDINAL": str(ordinal),
               "FAILING_STORE_LOG": str(log)}
        status, out, err = run([*args, SAMPLE], cwd=self.dir, env=env)
        return status, err, log.read_text().split()

    @stand_in_store
    def test_a_failed_store_call_ends_the_run_and_rolls_it_back(self):
        status, err, log = self.failing(17)  # item_save
        self.assertEqual(status, 1)
        self.assertEqual(
            err.decode().replace(str(SAMPLE), "sample.upd"),
            "update-apply: sample.upd:4: store error: item_save returned -5 "
            "(RECORD_STORE_EXISTS)\nupdate-apply: nothing was applied\n")
        self.assertEqual(log, ["discard", "close"])

    @stand_in_store
    def test_a_store_that_shows_no_saved_items_says_once_what_goes_unchecked(self):
        # Values the lines leave out are only told from the item the store
        # kept, which this store does not show.
        script = self.script("values.upd", b'ADD_GROUP "G","Group"\n'
                             b'ADD_ITEM 1,"One",5\nADD_ITEM 2,"Two",6,1\n')
        env = {"LD_LIBRARY_PATH": os.environ["FAILING_STORE_DIR"],
               "FAILING_STORE_ORDINAL": "0"}
        status, _, err = run([script], cwd=self.dir, env=env)
        self.assertEqual(status, 0, err)
        self.assertEqual(
            err.decode().split("\n")[0],
            "update-apply: note: the store library has no "
            "record_store_set_saved_item_tracer: values a line did not give "
            "as written are not checked against what the store keeps")
        self.assertEqual(err.count(b"note:"), 1, err)

    @stand_in_store
    def test_a_failed_close_fails_the_run(self):
        status, err, log = self.failing(2)  # store_close
        self.assertEqual(status, 1)
        self.assertIn(b"update-apply: the store could not store the session: "
                      b"store_close returned -7 (RECORD_STORE_FAILED)", err)
        self.assertEqual(log, ["close"])

    def test_dump_of_a_missing_store_fails_and_creates_nothing(self):
        status, out, err = run(["dump", "--store", self.store])
        self.assertEqual((status, out), (1, b""))
        self.assertTrue(err.startswith(b"update-apply: cannot read the store: "
                                       + str(self.store).encode()), err)
        self.assertFalse(self.store.exists())


@stand_in_store
class ForeignStoreTest(Workspace):
    """A store built only to the contract: no tracer, counts or discard."""

    def env(self):
        return {"LD_LIBRARY_PATH": os.environ["CONTRACT_ONLY_STORE_DIR"]}

    def test_scripts_are_applied_without_the_extras(self):
        _, err = self.apply(SAMPLE, SAMPLE, env=self.env())
        store = os.environ["CONTRACT_ONLY_STORE_DIR"] + "/librecord_store.so"
        self.assertEqual(err, b"update-apply: note: the store library " +
                              store.encode() + b" has no "
                              b"record_store_set_tracer: lines are not checked "
                              b"and the summary has no counts\n"
                              b"update-apply: 42 lines read\n")

    def test_what_needs_the_extras_is_refused_before_anything_runs(self):
        for option in ("--dry-run", "--explain"):
            with self.subTest(option=option):
                _, err = self.apply(option, SAMPLE, env=self.env(), expect=1)
                self.assertIn(option.encode() + b" needs a store", err)
                self.assertIn(os.environ["CONTRACT_ONLY_STORE_DIR"].encode() +
                              b"/librecord_store.so", err)


class AccountingTest(Workspace):
    # One line of each kind: the line, its outcome, whether it is warned about.
    LINES = [
        ('ADD_ITEM 1,"Early",1', "item not added: no group made current yet", True),
        ("ADD_GROUP", "group not added: the line ends before its code", True),
        ('ADD_GROUP "G"',
         "group not added: the line ends after its code, before its text", True),
        ('ADD_GROUP "G","Group"', "group added", False),
        ('add_group "G","Again"', 'group already there, made current, '
         'differs: holds "Group"; the line says "Again"', False),
        ("ADD_ITEM x", 'item not added: item number "x" is not a decimal '
         "number", True),
        ("ADD_ITEM 1", "item not added: the line ends after item number 1, "
         "before its text", True),
        ('ADD_ITEM 2,"Two"', "item not added: the line ends before its value "
         "type", True),
        ('ADD_ITEM 3,"Three",9', "item not added: value type 9 is not one of 1 "
         "to 6", True),
        ('ADD_ITEM 4,"Four",5,4', "item added", False),
        ('ADD_ITEM 4,"Four again",5,4', 'item already there, differs: holds '
         '"Four" type 5 4; the line says "Four again" type 5 4', False),
        ("REM ADD_GROUP is only a comment here", "ignored", False),
        ("", "ignored", False),
    ]

    def test_each_kind_of_line_is_explained_and_warned_about(self):
        script = self.script("kinds.upd",
                             "".join(line + "\n" for line, _, _ in self.LINES))
        out, err = self.apply("--explain", script.name)
        self.assertEqual(out.decode().splitlines(), [
            f"kinds.upd:{n}: {outcome}"
            for n, (_, outcome, _) in enumerate(self.LINES, 1)])
        warnings = [f"update-apply: kinds.upd:{n}: warning: {outcome}"
                    for n, (_, outcome, warned) in enumerate(self.LINES, 1)
                    if warned]
        self.assertEqual(err.decode().splitlines(), warnings + [
            "update-apply: 13 lines read, 1 group added, 1 item added "
            "(7 warnings)"])


class DifferencesTest(Workspace):
    # A line for a record that is there already, and how --explain shows it.
    LINES = [
        ('ADD_GROUP "G","Group"', "group already there, made current"),
        ('ADD_GROUP "G"', "group already there, made current"),
        ('ADD_GROUP "G","Other"', 'group already there, made current, '
         'differs: holds "Group"; the line says "Other"'),
        ('ADD_ITEM 1,"One",5,1', "item already there"),
        ('ADD_ITEM 1,"One",5,2', 'item already there, differs: holds "One" '
         'type 5 1; the line says "One" type 5 2'),
        ('ADD_ITEM 1,"One",1', 'item already there, differs: holds "One" '
         'type 5 1; the line says "One" type 1'),
        ('ADD_ITEM 1,"Uno",5,1', 'item already there, differs: holds "One" '
         'type 5 1; the line says "Uno" type 5 1'),
        ('ADD_ITEM 2,"Two",6,1,2,3', "item added"),
        ('ADD_ITEM 2,"Two",6,1,2,4', 'item already there, differs: holds '
         '"Two" type 6 1 2 3; the line says "Two" type 6 1 2 4'),
        # Back to a lower number, as the store's walk never goes.
        ('ADD_ITEM 1,"Eins",5,1', 'item already there, differs: holds "One" '
         'type 5 1; the line says "Eins" type 5 1'),
    ]

    def setUp(self):
        super().setUp()
        self.apply(self.script("base.upd", 'ADD_GROUP "G","Group"\n'
                                           'ADD_ITEM 1,"One",5,1\n'))
        self.lines = self.script(
            "again.upd", "".join(line + "\n" for line, _ in self.LINES))

    def test_explain_shows_differences_committing_or_not(self):
        expected = [f"again.upd:{n}: {outcome}"
                    for n, (_, outcome) in enumerate(self.LINES, 1)]
        before = self.dump("script")
        out, _ = self.apply("--explain", "--dry-run", self.lines.name)
        self.assertEqual(out.decode().splitlines()[:len(expected)], expected)
        self.assertEqual(self.dump("script"), before)
        out, err = self.apply("--explain", self.lines.name)
        self.assertEqual(out.decode().splitlines(), expected)
        self.assertIn(b"1 item added", err)

    def test_the_dry_run_lists_each_difference(self):
        out, _ = self.apply("--dry-run", self.lines.name)
        self.assertEqual(out.decode().splitlines(), [
            'would add item "G" 2 "Two" type 6 1 2 3',
            'again.upd:3: differs: group "G" holds "Group"; the line says '
            '"Other"',
            'again.upd:5: differs: item "G" 1 holds "One" type 5 1; the line '
            'says "One" type 5 2',
            'again.upd:6: differs: item "G" 1 holds "One" type 5 1; the line '
            'says "One" type 1',
            'again.upd:7: differs: item "G" 1 holds "One" type 5 1; the line '
            'says "Uno" type 5 1',
            'again.upd:9: differs: item "G" 2 holds "Two" type 6 1 2 3; the '
            'line says "Two" type 6 1 2 4',
            'again.upd:10: differs: item "G" 1 holds "One" type 5 1; the line '
            'says "Eins" type 5 1',
        ])


def generated_script():
    """Every value type and every awkward byte a field can hold."""
    high = bytes(range(128, 256))
    lines = [
        b'ADD_GROUP "G,1","Commas, tabs\tand more"',
        b'ADD_ITEM -999999999,"Lowest number",1',
        b'ADD_ITEM 2147483647,"Highest number",2',
        b'ADD_ITEM 3,"Hex",3,0',
        b'ADD_ITEM 4,"Hex high",4,-1',
        b'ADD_ITEM 5,"Decimal",5,-999999999',
        b'ADD_ITEM 6,"Three decimals",6,2147483647,-7,0',
        b'ADD_ITEM 7,"One decimal of three",6,5',
        b'ADD_ITEM 8,"' + high[:80] + b'",1',
        b'ADD_ITEM 9,"' + high[80:] + b'\t,",4,0x7FFFFFFF',
        b'ADD_ITEM 10,"",5,1',
        b'ADD_ITEM 11,"  leading spaces go",2',
        b'ADD_GROUP "' + high[:8] + b'","' + high[8:88] + b'"',
        b'ADD_ITEM 1,"caf\xc3\xa9 \xe2\x82\xac",5,3',
        b'ADD_GROUP "CRLF","open quote ends the line\r\n',
        b'ADD_GROUP "LF","open, with comma\n',
        b'ADD_GROUP "A B","",extra fields are ignored',
        b'ADD_ITEM 1,"x\ry",6,1,2,3',
    ]
    return b"".join(line if line.endswith(b"\n") else line + b"\n"
                    for line in lines)


class DumpTest(Workspace):
    def setUp(self):
        super().setUp()
        self.apply(self.script("generated.upd", generated_script()))

    def test_csv_parses_back_to_the_contents(self):
        raw = self.dump("csv", "--csv-bytes=raw")
        self.assertTrue(raw.endswith(b"\r\n"))
        rows = list(csv.reader(io.StringIO(raw.decode("latin-1"), newline="")))
        self.assertEqual(rows[0], ["group_code", "group_text", "item_number",
                                   "item_text", "value_type", "value_1",
                                   "value_2", "value_3"])
        as_bytes = [[field.encode("latin-1") for field in row] for row in rows]
        self.assertIn([b"G,1", b"Commas, tabs\tand more", b"9",
                       bytes(range(208, 256)) + b"\t,", b"4", b"2147483647",
                       b"", b""], as_bytes)
        self.assertIn([b"G,1", b"Commas, tabs\tand more", b"7",
                       b"One decimal of three", b"6", b"5", b"-7", b"0"],
                      as_bytes)
        self.assertIn([b"CRLF", b"open quote ends the line\r\n"] + [b""] * 6,
                      as_bytes)
        self.assertEqual(len(rows), 1 + 11 + 1 + 1 + 1 + 1)

    def test_json_parses_back_and_keeps_every_byte(self):
        groups = json.loads(self.dump("json"))["groups"]
        self.assertEqual([g["code"] for g in groups],
                         ["G,1", "\ufffd" * 8, "CRLF", "LF", "A B"])
        self.assertEqual([g.get("code_hex") for g in groups],
                         [None, bytes(range(128, 136)).hex(), None, None, None])
        self.assertEqual(bytes.fromhex(groups[1]["text_hex"]),
                         bytes(range(136, 216)))
        self.assertEqual(groups[1]["items"],
                         [{"number": 1, "text": "café €", "type": 5,
                           "values": [3]}])
        items = {i["number"]: i for i in groups[0]["items"]}
        self.assertEqual(bytes.fromhex(items[8]["text_hex"]),
                         bytes(range(128, 208)))
        self.assertEqual(items[11]["text"], "leading spaces go")
        self.assertEqual(items[6]["values"], [2147483647, -7, 0])
        self.assertEqual(items[4]["values"], [4294967295])
        self.assertEqual(groups[2]["text"], "open quote ends the line\r\n")
        self.assertEqual(groups[4]["items"][0]["text"], "x\ry")

    def test_table_lines_up_its_columns(self):
        lines = self.dump("table").decode("utf-8", "replace").splitlines()
        self.assertEqual(lines[0].split(), ["GROUP", "ITEM", "TYPE", "VALUES",
                                            "TEXT"])
        text_column = lines[0].index("TEXT")
        self.assertIn(" " * 8 + "Lowest number", lines[2])
        for line in lines[1:]:
            if line.isascii() and len(line) > text_column:
                self.assertEqual(line[text_column - 2:text_column], "  ", line)
                self.assertNotEqual(line[text_column], " ", line)

    def test_a_value_no_script_can_carry_is_reported_not_written(self):
        # Slot 0 keeps the hex value when a type 5 item gives none.
        self.apply(self.script("wide.upd", 'ADD_GROUP "WIDE","Wide"\n'
                                            'ADD_ITEM 1,"Hex",3,80000000\n'
                                            'ADD_ITEM 2,"Carried",5\n'))
        status, out, err = run(["dump", "--store", self.store,
                                "--format", "script"])
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b'update-apply: cannot write the store as a '
                              b'script: group "WIDE", item 2: its value '
                              b'-2147483648: it is wider than a script field '
                              b'(10 characters); --format json or --format '
                              b'csv shows it\n')


class RoundTripTest(Workspace):
    def test_dump_as_script_recreates_the_store(self):
        self.apply(self.script("generated.upd", generated_script()))
        first = self.dump("script")
        copy = self.dir / "copy.db"
        self.apply("-", store=copy, stdin=first)
        self.assertEqual(self.dump("script", store=copy), first)
        self.assertEqual(self.dump("json", store=copy), self.dump("json"))


class InstallTest(Workspace):
    PROGRAM = "update-apply.exe" if WINDOWS else "update-apply"
    LIBRARIES = (("update_plugin.dll", "record_store.dll") if WINDOWS else
                 ("libupdate_plugin.so", "librecord_store.so"))

    def install(self):
        prefix = self.dir / "prefix"
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install",
                        os.environ["BUILD_DIR"], "--prefix", prefix],
                       check=True, capture_output=True, timeout=120)
        return prefix

    def test_installed_program_finds_the_installed_plugin(self):
        prefix = self.install()
        libdir = prefix / os.environ["INSTALL_PLUGIN_DIR"]
        for library in self.LIBRARIES:
            self.assertTrue((libdir / library).exists(), library)
        program = prefix / os.environ["INSTALL_BINDIR"] / self.PROGRAM
        status, _, err = run(["--store", self.store, SAMPLE], program=program)
        self.assertEqual(status, 0, err)
        status, out, _ = run(["dump", "--store", self.store, "--format",
                              "json"], program=program)
        self.assertEqual(status, 0)
        self.assertEqual(len(json.loads(out)["groups"]), 3)

    @posix_only("the manual page and completion are for Linux")
    def test_install_brings_the_manual_page_and_completion(self):
        prefix = self.install()
        manual = prefix / "share/man/man1/update-apply.1"
        self.assertIn(b"RECORD_STORE_WAIT", manual.read_bytes())
        completion = prefix / "share/bash-completion/completions/update-apply"
        done = subprocess.run(
            ["bash", "-c", "source /usr/share/bash-completion/bash_completion"
             " 2>/dev/null; source \"$0\"; COMP_WORDS=(update-apply dump "
             "--format ''); COMP_CWORD=3; COMP_LINE='update-apply dump "
             "--format '; COMP_POINT=${#COMP_LINE}; _update_apply; "
             "echo ${COMPREPLY[*]}", completion],
            capture_output=True, timeout=60)
        self.assertEqual(done.stdout, b"table csv json script\n", done.stderr)


if __name__ == "__main__":
    unittest.main()
