"""update-apply tells what happened to the store: signals, failed writes,
read-only dry runs, warnings for data not kept as written, --strict,
--wait and the help text.  The real executable, plug-in and store."""

import hashlib
import os
import pty
import resource
import signal
import sqlite3
import subprocess
import unittest

from update_apply_tests import (SAMPLE, WINDOWS, Workspace, command,
                                posix_only, run, scratch_folder)


def big_script(lines=400000):
    return ('ADD_GROUP "BIG","Big"\n' +
            "".join(f'ADD_ITEM {n},"Item {n}",5,{n}\n'
                    for n in range(1, lines + 1)))


def environment(**extra):
    env = {k: v for k, v in os.environ.items() if k != "RECORD_STORE"}
    env.update(extra)
    return env


def open_files(pid):
    """What the process has open now.  It opens and closes files as it
    starts (the plug-in, the scripts), so a descriptor listed a moment ago
    may be gone already."""
    names = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            names.add(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except FileNotFoundError:
            pass
    return names


class Holder:
    """Another process's session on the store: a write lock held until
    release()."""

    def __init__(self, path):
        self.db = sqlite3.connect(path, isolation_level=None)
        self.db.execute("BEGIN IMMEDIATE")

    def release(self):
        self.db.execute("ROLLBACK")
        self.db.close()


class StoreState(Workspace):
    """Helpers to show that a run left the store as it was."""

    def setUp(self):
        super().setUp()
        self.apply(SAMPLE)
        self.before = self.state()

    def state(self):
        files = sorted(p.name for p in self.dir.iterdir())
        return files, hashlib.sha256(self.store.read_bytes()).hexdigest()

    def assertUnchanged(self):
        self.assertEqual(self.state(), self.before)

    def script(self, name, content):
        path = super().script(name, content)
        self.before = self.state()
        return path

    def start(self, *args, **kwargs):
        return subprocess.Popen(command("--store", self.store, *args),
                                cwd=self.dir, env=environment(), **kwargs)


class SignalTest(StoreState):
    def test_each_signal_mid_run_rolls_back_and_says_so(self):
        script = self.script("big.upd", big_script())
        # Under wine a SIGINT is the console's Ctrl-C; Windows has nothing
        # that SIGTERM or SIGHUP could be sent as from here.
        for sig in ((signal.SIGINT,) if WINDOWS else
                    (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)):
            with self.subTest(signal=sig.name):
                process = self.start("--explain", script,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                # The first line's outcome: the session is open.
                self.assertTrue(process.stdout.readline())
                process.send_signal(sig)
                _, err = process.communicate(timeout=120)
                self.assertEqual(process.returncode, 128 + sig, err)
                self.assertIn(f"interrupted by {sig.name}: nothing was "
                              f"applied".encode(), err)
                self.assertUnchanged()

    def test_a_signal_while_waiting_for_the_store_ends_the_run(self):
        holder = Holder(self.store)
        try:
            process = self.start(SAMPLE, stderr=subprocess.PIPE)
            # Once it has the store open it is waiting for the lock.
            while str(self.store.resolve()) not in open_files(process.pid):
                self.assertIsNone(process.poll(), "it ended before waiting")
            process.send_signal(signal.SIGINT)
            _, err = process.communicate(timeout=120)
        finally:
            holder.release()
        self.assertEqual(process.returncode, 128 + signal.SIGINT, err)
        self.assertIn(b"interrupted by SIGINT: nothing was applied", err)
        self.assertUnchanged()


class OutputFailureTest(StoreState):
    def test_a_reader_that_stops_early_keeps_nothing(self):
        # update-apply --explain big.upd | head -1
        script = self.script("big.upd", big_script(100000))
        process = self.start("--explain", script, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        process.stdout.readline()
        process.stdout.close()
        err = process.stderr.read()
        process.wait(timeout=120)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn(b"cannot write the explanation to standard output: "
                      b"Broken pipe", err)
        self.assertTrue(err.endswith(b"update-apply: nothing was applied\n"), err)
        self.assertUnchanged()

    def test_a_full_device_keeps_nothing(self):
        script = self.script("more.upd", 'ADD_GROUP "NEW","New"\n')
        with open("/dev/full", "wb") as full:
            process = self.start("--explain", script, stdout=full,
                                 stderr=subprocess.PIPE)
            _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn(b"No space left on device", err)
        self.assertIn(b"nothing was applied", err)
        self.assertUnchanged()

    def test_warnings_that_cannot_be_written_keep_nothing(self):
        # Warnings are written a block at a time when standard error is not
        # a terminal; the last block still has to be out before the commit.
        for lines in (1, 5000):
            with self.subTest(lines=lines):
                script = self.script("warned.upd", 'ADD_GROUP "W","Warned"\n'
                                     + "".join(f"ADD_ITEM {n},Unquoted,1\n"
                                               for n in range(1, lines + 1)))
                with open("/dev/full", "wb") as full:
                    process = self.start("--quiet", script,
                                         stdout=subprocess.DEVNULL,
                                         stderr=full)
                    process.wait(timeout=120)
                self.assertEqual(process.returncode, 1)
                self.assertUnchanged()

    @posix_only("/dev/full")
    def test_a_summary_that_cannot_be_written_comes_after_the_commit(self):
        # Nothing else goes to standard error before the commit, so only
        # the summary fails to be written, once the outcome is known: the
        # run fails, and keeps what it stored.
        script = self.script("more.upd", 'ADD_GROUP "NEW","New"\n')
        for dry_run, kept in ((True, False), (False, True)):
            with self.subTest(dry_run=dry_run):
                with open("/dev/full", "wb") as full:
                    process = self.start(*(["--dry-run"] if dry_run else []),
                                         script, stdout=subprocess.DEVNULL,
                                         stderr=full)
                    process.wait(timeout=120)
                self.assertEqual(process.returncode, 1)
                self.assertEqual(b'"NEW"' in self.dump("script"), kept)

    @posix_only("RLIMIT_FSIZE and SIGXFSZ")
    def test_a_file_size_limit_is_an_error_not_a_signal(self):
        script = self.script("big.upd", big_script(100000))
        contents = self.dump("script")
        limit = self.store.stat().st_size + 64 * 1024

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        process = self.start(script, stderr=subprocess.PIPE,
                             preexec_fn=limited)
        _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 1, err)
        self.assertIn(b"File too large", err)
        self.assertIn(b"nothing was applied", err)
        # The store may keep a journal to play back at its next open; what
        # it holds is what it held.
        self.assertEqual(self.dump("script"), contents)


class ReadOnlyDryRunTest(StoreState):
    SCRIPT = "\n".join([
        'ADD_GROUP "FRUIT","Fruit"',
        'ADD_ITEM 3,"Plum",3,1F',
        'ADD_ITEM 5,"Cherries",5,-42',
        'ADD_ITEM 6,"Grape",6,10,21,30',
        'ADD_ITEM 9,"Fig",2',
    ]) + "\n"

    def dry_run(self, store, env=None):
        script = self.script("more.upd", self.SCRIPT)
        if WINDOWS:  # wine takes no TMP from outside: its own %TEMP% it is
            scratch = scratch_folder()
            before = set(scratch.glob("update-apply-*"))
        else:
            scratch = self.dir / "scratch"
            scratch.mkdir(exist_ok=True)
            before = set()
        status, out, err = run(["--store", store, "--dry-run", script.name],
                               cwd=self.dir,
                               env={"TMPDIR": str(scratch), **(env or {})})
        self.assertEqual(status, 0, err)
        self.assertEqual(set(scratch.glob("update-apply-*")), before)
        if not WINDOWS:
            self.assertEqual(list(scratch.iterdir()), [])
            scratch.rmdir()
        return out.decode().splitlines(), err.decode()

    def test_lists_additions_and_items_that_differ(self):
        lines, _ = self.dry_run(self.store)
        self.assertEqual(lines, [
            'would add item "FRUIT" 9 "Fig" type 2',
            'more.upd:1: differs: group "FRUIT" holds "Fruit and vegetables"; '
            'the line says "Fruit"',
            'more.upd:3: differs: item "FRUIT" 5 holds "Cherry" type 5 -42; '
            'the line says "Cherries" type 5 -42',
            'more.upd:4: differs: item "FRUIT" 6 holds "Grape" type 6 10 20 '
            '30; the line says "Grape" type 6 10 21 30',
        ])
        self.assertUnchanged()

    def test_a_missing_store_shows_what_a_fresh_store_would_get(self):
        missing = self.dir / "missing.db"
        lines, err = self.dry_run(missing)
        self.assertEqual(lines[0], 'would add group "FRUIT" "Fruit"')
        self.assertEqual(len(lines), 5)
        self.assertIn("does not exist and was not created", err)
        self.assertFalse(missing.exists())
        self.assertUnchanged()

    def test_a_read_only_store_can_be_previewed(self):
        self.store.chmod(0o444)
        self.dir.chmod(0o555)
        try:
            lines, _ = self.dry_run(self.store)
            self.assertEqual(lines[0], 'would add item "FRUIT" 9 "Fig" type 2')
            if os.geteuid() == 0:
                # Permission bits do not bind root: try as nobody too, when
                # nobody can run this build at all.
                def as_nobody(*args):
                    try:
                        return subprocess.run(
                            command(*args), cwd=self.dir,
                            env=environment(TMPDIR="/tmp"),
                            capture_output=True, timeout=120,
                            preexec_fn=lambda: (os.setgid(65534),
                                                os.setuid(65534)))
                    except OSError:
                        return None

                probe = as_nobody("dump", "--store", self.store)
                if probe is not None and probe.returncode == 0:
                    done = as_nobody("--store", self.store, "--dry-run",
                                     "more.upd")
                    self.assertEqual(done.returncode, 0, done.stderr)
        finally:
            self.dir.chmod(0o755)
            self.store.chmod(0o644)
        self.assertUnchanged()


class SilentLossTest(Workspace):
    # (line, the warning it gets).  Each runs after a group and an item
    # whose values are 777, 778 and 779.
    CASES = [
        ('ADD_ITEM 2,"Long value",5,-2147483647',
         'value "-2147483647" is longer than 10 characters; slot 1 keeps 777, '
         'as earlier lines left it'),
        ('ADD_ITEM 2,"Hex for decimal",5,0x10',
         'value "0x10" is not a decimal number; slot 1 holds 0'),
        ('ADD_ITEM 2,"Not hex",3,0xZZ',
         'value "0xZZ" is not a hexadecimal number; slot 1 holds 0x00000000'),
        ('ADD_ITEM 2,"No value",5',
         "value 1 is missing; slot 1 keeps 777, as earlier lines left it"),
        ('ADD_ITEM 2,"Two of three",6,1,2',
         "value 3 is missing; slot 3 keeps 779, as earlier lines left it"),
        ('ADD_ITEM 2,"Bad middle",6,1,x,3',
         'value "x" is not a decimal number; slot 2 keeps 778, as earlier lines '
         'left it'),
        ('ADD_ITEM 2,"' + "t" * 95 + '",1',
         'text "' + "t" * 95 + '" is longer than 80 bytes (95 bytes); the '
         'store was given "' + "t" * 80 + '"'),
        ('ADD_GROUP "ABCDEFGHIJ","Long code"',
         'code "ABCDEFGHIJ" is longer than 8 bytes (10 bytes); the store was '
         'given "ABCDEFGH"'),
        ('ADD_GROUP "NEW","say ""hi"""',
         'text "say " is followed by ""hi"""" after its closing quote, which '
         'was dropped (a double quote cannot stand inside a text)'),
        ("ADD_ITEM 2,Unquoted,1",
         'text "Unquoted" is not in double quotes; the store was given an '
         "empty text"),
        ('ADD_GROUP NEW,"Text"',
         'code "NEW" is not in double quotes; the store was given an empty '
         "code"),
        ('ADD_ITEM 2,"Extra",1,5',
         'field "5" is not read: value type 1 takes no values'),
        ('ADD_ITEM 2abc,"Number",1',
         'item number "2abc" is not a whole number of at most 10 characters; '
         "the store was given 2"),
        ('ADD_ITME 2,"Typo",1',
         "unknown keyword ADD_ITME (did you mean ADD_ITEM?); the line is "
         "ignored"),
    ]

    def test_every_line_not_kept_as_written_is_warned_about(self):
        for line, warning in self.CASES:
            with self.subTest(line=line):
                store = self.dir / f"{abs(hash(line))}.db"
                script = self.script("loss.upd", 'ADD_GROUP "G","Group"\n'
                                     'ADD_ITEM 1,"Set",6,777,778,779\n'
                                     + line + "\n")
                _, err = self.apply(script.name, store=store)
                lines = err.decode().splitlines()
                self.assertIn("update-apply: loss.upd:3: warning: " + warning,
                              lines)
                self.assertTrue(all(line.startswith("update-apply: loss.upd:3:")
                                    for line in lines[:-1]), lines)
                self.assertIn("3 lines read", lines[-1])

    def test_warnings_come_in_line_order(self):
        # Line 2's slot is settled by the store after the run; line 3's
        # warning is known at once, and still comes after it.
        script = self.script("order.upd", 'ADD_GROUP "G","Group"\n'
                             'ADD_ITEM 1,"x",5\n'
                             'ADD_ITEM 2,x,1\n')
        _, err = self.apply(script.name)
        self.assertEqual([line.split(": warning")[0]
                          for line in err.decode().splitlines()[:-1]],
                         ["update-apply: order.upd:2",
                          "update-apply: order.upd:3"])

    def test_lines_kept_as_written_get_no_warning(self):
        _, err = self.apply(SAMPLE)
        self.assertNotIn(b"warning", err)


class StrictTest(Workspace):
    def test_a_warning_fails_the_run_and_keeps_nothing(self):
        self.apply(SAMPLE)
        before = self.dump("script")
        script = self.script("loss.upd", 'ADD_GROUP "NEW","New"\n'
                                         'ADD_ITEM 1,"x",5,0x10\n')
        _, err = self.apply("--strict", script, expect=1)
        self.assertIn(b"--strict: 1 warning", err)
        self.assertTrue(err.endswith(b"update-apply: nothing was applied\n"))
        self.assertEqual(self.dump("script"), before)

    def test_a_clean_script_passes(self):
        self.apply("--strict", SAMPLE)
        self.assertEqual(len(self.contents()), 3)


class WaitTest(Workspace):
    def setUp(self):
        super().setUp()
        self.apply(SAMPLE)
        self.holder = Holder(self.store)

    def tearDown(self):
        if self.holder:
            self.holder.release()
        super().tearDown()

    def test_wait_sets_how_long_a_held_store_is_waited_for(self):
        for args, env in ((["--wait", "50"], {}),
                          ([], {"RECORD_STORE_WAIT": "50"})):
            with self.subTest(args=args, env=env):
                _, err = self.apply(*args, SAMPLE, env=env, expect=1)
                self.assertIn(b"after waiting 50 ms (the bound set by "
                              b"update-apply's --wait or by "
                              b"RECORD_STORE_WAIT); a longer wait may see it "
                              b"through, e.g. --wait 100", err)
                self.assertIn(b"nothing was applied", err)

    @posix_only("a pseudo-terminal, which is no Windows console")
    def test_a_terminal_is_told_while_the_run_waits(self):
        controller, terminal = pty.openpty()
        process = subprocess.Popen(
            command("--store", self.store, SAMPLE), cwd=self.dir,
            env=environment(), stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        shown = b""
        while b"held by another process..." not in shown:
            shown += os.read(controller, 4096)
        self.assertIn(b"update-apply: waiting for the store, held by another "
                      b"process...", shown)
        self.holder.release()
        self.holder = None
        try:
            while chunk := os.read(controller, 4096):
                shown += chunk
        except OSError:
            pass
        self.assertEqual(process.wait(timeout=120), 0)
        self.assertIn(b"21 lines read", shown)
        # The wait took longer than the progress line's interval, so the
        # lines after it show how far the run is.
        self.assertRegex(shown, rb"sample\.upd:\d+ \(\d+%, \d+ lines/s\)")


class HelpTest(Workspace):
    def test_help_gives_the_script_syntax_and_every_setting(self):
        status, out, _ = run(["--help"])
        self.assertEqual(status, 0)
        for part in (b'ADD_GROUP "CODE","Text"',
                     b'ADD_ITEM NUMBER,"Text",TYPE[,VALUE[,VALUE[,VALUE]]]',
                     b"RECORD_STORE ", b"RECORD_STORE_WAIT", b"--wait=MS",
                     b"--strict", b"--dry-run",
                     b"130    the run was interrupted by Ctrl-C" if WINDOWS
                     else b"128+N"):
            self.assertIn(part, out)

    def test_version_is_in_the_gnu_form(self):
        _, out, _ = run(["--version"])
        self.assertRegex(out.decode().splitlines()[0],
                         r"^update-apply \(update-plugin\) \d+\.\d+\.\d+$")
        # and the SQLite that the store beside the plug-in runs on
        self.assertRegex(out.decode().splitlines()[1], r"^SQLite \d+\.\d+\.\d+")

    def test_usage_errors_are_in_the_gnu_form(self):
        cases = [
            (["--store"], "option '--store' needs a value"),
            (["--store", "", "x.upd"], "option '--store' needs a value"),
            (["--store=", "x.upd"], "option '--store' needs a value"),
            (["--wait", "soon", "x.upd"], "invalid wait 'soon'"),
            (["--quiet=yes", "x.upd"], "option '--quiet' doesn't allow an "
                                       "argument"),
            (["-z", "x.upd"], "invalid option -- 'z'"),
            (["--bogus", "x.upd"], "unrecognized option '--bogus'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run(args, cwd=self.dir)
                self.assertEqual((status, out), (2, b""))
                lines = err.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith("update-apply: " + message),
                                lines)
                self.assertEqual(
                    lines[1], "Try 'update-apply --help' for more information.")
        self.assertEqual(list(self.dir.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
