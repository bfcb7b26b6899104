"""A store on a PostgreSQL server of the test's own: the server stopped,
restarted or dropping the connection under a running host leaves the store
as it was, with a message saying what happened; passwords are never shown
and libpq's own settings for them work; and the two engines agree: a dump
script of either, applied to the other, gives the same records, and a dry
run, a strict run or an explained run says the same on both."""

import atexit
import os
import signal
import subprocess
import tempfile
import time
import unittest
from urllib.parse import quote

import host
from host import pg_cluster
from killed_host_test import BEFORE, big_script_halves

MIXED = (
    'ADD_GROUP "FRUIT","Fruit, and \xe9 vegetables"\n'
    'ADD_ITEM 1,"Apple",1\nADD_ITEM 2,"Pear",2\nADD_ITEM 3,"Plum",3,1F\n'
    'ADD_ITEM 4,"Fig",4,0xFFFFFFFF\nADD_ITEM -5,"Kiwi",5,-2147483648\n'
    'ADD_ITEM 6,"Lime",6,1,-2,3\n'
    'ADD_GROUP "EMPTY","A group without items"\n'
    'add_group "\x01\x7f\xff","High bytes \x80\xfe"\n'
    'ADD_ITEM 2147483647,"Last",6,2147483647\n'
    'ADD_ITEM 1,"Apple again",1\n').encode("latin-1")


@unittest.skipIf(host.WINDOWS, "no server store on Windows")
class ServerFaultsTest(host.StoreTestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = tempfile.mkdtemp(prefix="update-faults-pg-", dir="/tmp")
        atexit.register(pg_cluster.stop, cls.server)
        pg_cluster.start(cls.server)

    @classmethod
    def tearDownClass(cls):
        pg_cluster.stop(cls.server)

    def database(self, name, owner="postgres"):
        pg_cluster.psql(self.server, f"CREATE DATABASE {name} OWNER {owner}")
        return pg_cluster.uri(self.server, name)

    def interrupted_run(self, name, interrupt):
        """A big run on a store holding BEFORE, interrupted by interrupt()
        once it is well under way: the host's error text."""
        store = self.database(name)
        self.apply(store, self.write("before.upd", BEFORE))
        before = self.dump(store)
        first, second = big_script_halves()
        scripts = [self.write("first.upd", first),
                   self.write("second.upd", second)]
        process = host.start(["--store", store, "--quiet", *scripts])
        time.sleep(0.3)
        interrupt(store)
        out, err = process.communicate(timeout=300)
        process.stderr = err
        self.assert_ended_cleanly(process, (1,))
        self.assertEqual(self.dump(store), before)
        self.assert_sound_on(store)
        self.apply(store, *scripts)
        self.assertNotEqual(self.dump(store), before)
        return err.decode(errors="replace")

    def assert_sound_on(self, store):
        orphans = pg_cluster.psql(
            self.server, "SELECT count(*) FROM record_item AS i LEFT JOIN"
            " record_group AS g ON g.id = i.group_id WHERE g.id IS NULL",
            store.rsplit("/", 1)[1]).strip()
        self.assertEqual(orphans, "0")

    def test_a_restarted_server_loses_the_session_and_says_so(self):
        err = self.interrupted_run(
            "restarted", lambda store: pg_cluster.restart(self.server))
        self.assertRegex(err, r"server|connection")
        self.assertIn("nothing of this session", err)

    def test_a_server_stopped_mid_session_loses_it_and_says_so(self):
        def stop_for_a_while(store):
            pg_cluster.server_ctl(self.server, "-m", "fast", "stop")
            time.sleep(0.5)
            pg_cluster.server_ctl(self.server, "start")
        err = self.interrupted_run("stopped", stop_for_a_while)
        self.assertRegex(err, r"server|connection")

    def test_a_dropped_connection_loses_the_session_and_says_so(self):
        def drop(store):
            pg_cluster.psql(
                self.server, "SELECT pg_terminate_backend(pid) FROM"
                " pg_stat_activity WHERE datname = 'dropped'"
                " AND pid <> pg_backend_pid()")
        err = self.interrupted_run("dropped", drop)
        self.assertRegex(err, r"server|connection")

    def test_a_killed_host_releases_the_store_at_once(self):
        store = self.database("killed")
        first, _ = big_script_halves()
        process = host.start(["--store", store, "--quiet",
                              self.write("first.upd", first)])
        time.sleep(0.3)
        os.kill(process.pid, signal.SIGKILL)
        process.communicate()
        # Its lock went with its connection: no wait for the next host.
        done = host.run(["--store", store, "--quiet",
                         self.write("small.upd", 'ADD_GROUP "A","a"\n')])
        self.assert_ended_cleanly(done, (0,))
        self.assertEqual(len(self.contents(store)), 1)

    def test_a_signal_ends_a_session_waiting_on_the_server_at_once(self):
        """While the session waits for a table another client locked, or on
        a server process that has stopped answering, each stopping signal
        ends the run within a second, keeping nothing."""
        def locked(database):
            # An outsider's lock that the session's first read waits for.
            return subprocess.Popen(
                [os.path.join(pg_cluster.bin_dir(), "psql"), "-X", "-q",
                 "-h", self.server, "-U", "postgres", "-d", database, "-c",
                 "BEGIN; LOCK TABLE record_group; SELECT pg_sleep(60)"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def stalled(database):
            # The session's own server process, stopped once it waits.
            pid = pg_cluster.psql(
                self.server, "SELECT pid FROM pg_stat_activity WHERE"
                f" datname = '{database}' AND application_name ="
                " 'record_store'").split()[0]
            os.kill(int(pid), signal.SIGSTOP)
            return int(pid)

        script, _ = big_script_halves()
        for how in (locked, stalled):
            for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(how=how.__name__, signal=sig):
                    name = f"waits_{how.__name__}_{sig}"
                    store = self.database(name)
                    self.apply(store, self.write("before.upd", BEFORE))
                    before = self.dump(store)
                    holder = locked(name) if how is locked else None
                    time.sleep(0.3)
                    process = host.start(["--store", store, "--quiet",
                                          self.write("a.upd", script)])
                    time.sleep(0.3)
                    stopped = stalled(name) if how is stalled else None
                    sent = time.monotonic()
                    process.send_signal(sig)
                    out, err = process.communicate(timeout=30)
                    took = time.monotonic() - sent
                    if stopped is not None:
                        os.kill(stopped, signal.SIGCONT)
                    if holder is not None:
                        pg_cluster.psql(
                            self.server, "SELECT pg_terminate_backend(pid)"
                            " FROM pg_stat_activity WHERE datname ="
                            f" '{name}' AND pid <> pg_backend_pid()")
                        holder.wait()
                    self.assertEqual(process.returncode, 128 + sig, err)
                    self.assertLess(took, 1.0)
                    self.assertIn(b"nothing was applied", err)
                    self.assertNotIn(b"added", err)
                    self.assertEqual(self.dump(store), before)

    def test_no_server_there_is_a_message_not_a_crash(self):
        missing = pg_cluster.uri(self.dir / "no-server", "records")
        done = host.run(["--store", missing, self.write("a.upd", MIXED)])
        self.assert_ended_cleanly(done, (1,))
        self.assertIn(b"cannot connect to the server", done.stderr)

    def test_a_password_is_never_shown_and_libpq_settings_work(self):
        self.database("secrets", owner="secret")
        script = self.write("a.upd", MIXED)
        socket = self.server.replace("/", "%2F")
        wrong = f"postgresql://secret:not-the-password@{socket}/secrets"
        done = host.run(["--store", wrong, script])
        self.assert_ended_cleanly(done, (1,))
        self.assertNotIn(b"not-the-password", done.stdout + done.stderr)
        self.assertIn(b"secret:***@", done.stderr)
        in_parameter = (f"postgresql://secret@{socket}/secrets"
                        "?password=not-the-password&sslmode=disable")
        done = host.run(["--store", in_parameter, script])
        self.assert_ended_cleanly(done, (1,))
        self.assertNotIn(b"not-the-password", done.stdout + done.stderr)
        self.assertIn(b"password=***", done.stderr)

        password = pg_cluster.PASSWORD
        right = f"postgresql://secret:{quote(password, safe='')}@{socket}/secrets"
        self.apply(right, script)
        without = f"postgresql://secret@{socket}/secrets"
        escaped = password.replace("\\", "\\\\").replace(":", "\\:")
        passfile = self.write("pgpass", f"*:*:*:secret:{escaped}\n")
        os.chmod(passfile, 0o600)
        for extra in ({"PGPASSWORD": password}, {"PGPASSFILE": str(passfile)}):
            with self.subTest(setting=list(extra)[0]):
                done = subprocess.run(
                    host.command(["dump", "--store", without]),
                    env=host.environment(extra), capture_output=True,
                    timeout=60)
                self.assert_ended_cleanly(done, (0,))
                self.assertIn(b"FRUIT", done.stdout)

    def test_no_form_of_a_password_is_ever_shown(self):
        """Each name holds the password "LeakMe" (or its encoding) and
        fails: none of the host's output shows it, whoever's words they
        are, libpq's hint lines stay, and a name libpq cannot read is told
        as such."""
        socket = self.server.replace("/", "%2F")
        here, nowhere = self.server, str(self.dir / "none")
        names = [  # (store, what the message must say)
            (f"postgresql://secret:LeakMe@{socket}/postgres", "failed"),
            (f"postgres://secret:Leak%4De@{socket}/postgres", "failed"),
            (f"postgresql://u:Le%40k%2FMe@{nowhere.replace('/', '%2F')}/db",
             "Is the server running"),
            (f"postgresql://u:Le?akMe@{nowhere.replace('/', '%2F')}/db",
             "Is the server running"),
            ("postgresql://pw:LeakMe@[::1", "not a valid"),
            (f"postgresql://u@{socket}/db?password=LeakMe&sslmode=bogus",
             "not a valid"),
            (f"postgresql://u@{socket}/db?PASSWORD=LeakMe", "not a valid"),
            (f"postgresql://u@{socket}/db?PassWord=LeakMe&x=1", "not a valid"),
            (f"postgresql://u@{socket}/db?pass%77ord=Leak%4De&sslmode=no",
             "not a valid"),
            (f"host={here} user=secret password=LeakMe dbname=postgres",
             "failed"),
            (f"host={here} user=secret password = 'Leak Me' dbname=postgres",
             "failed"),
            (f"host={nowhere} password=LeakMe", "Is the server running"),
            (f"host={here} password='LeakMe", "not a valid"),
            (f"host={here} PASSWORD=LeakMe", "not a valid"),
            (f"host={here} dbnme password=LeakMe", "not a valid"),
        ]
        script = self.write("a.upd", MIXED)
        for store, said in names:
            with self.subTest(store=store):
                for command in (["--store", store, script],
                                ["--store", store, "--dry-run", script],
                                ["dump", "--store", store]):
                    done = host.run(command)
                    self.assert_ended_cleanly(done, (1,))
                    out = done.stdout + done.stderr
                    for secret in (b"LeakMe", b"Leak%4De", b"Le%40k", b"Le@k",
                                   b"Leak Me", b"Le?akMe", b"akMe"):
                        self.assertNotIn(secret, out)
                    self.assertIn(b"***", done.stderr)
                    self.assertIn(said.encode(), done.stderr)
                    if said == "not a valid":
                        self.assertNotIn(b"cannot connect", done.stderr)

    def test_a_dump_script_of_either_engine_recreates_it_on_the_other(self):
        script = self.write("mixed.upd", MIXED)
        sqlite_store = self.dir / "mixed.db"
        server_store = self.database("mixed")
        self.apply(sqlite_store, script)
        self.apply(server_store, script)
        formats = ("script", "json", "csv", "table")
        for fmt in formats:
            self.assertEqual(self.dump(sqlite_store, fmt),
                             self.dump(server_store, fmt), fmt)
        from_sqlite = self.write("from-sqlite.upd", self.dump(sqlite_store))
        from_server = self.write("from-server.upd", self.dump(server_store))
        on_server = self.database("from_sqlite")
        on_sqlite = self.dir / "from-server.db"
        self.apply(on_server, from_sqlite)
        self.apply(on_sqlite, from_server)
        for fmt in formats:
            self.assertEqual(self.dump(on_server, fmt),
                             self.dump(sqlite_store, fmt), fmt)
            self.assertEqual(self.dump(on_sqlite, fmt),
                             self.dump(server_store, fmt), fmt)

    def test_dry_runs_and_explained_runs_say_the_same_on_both(self):
        script = self.write("mixed.upd", MIXED)
        sqlite_store = self.dir / "told.db"
        server_store = self.database("told")
        # A strict run fails on MIXED's warnings and keeps nothing; the
        # second explained run finds everything there.
        for options, status in ((["--dry-run"], 0), (["--strict"], 1),
                                (["--explain"], 0), (["--explain"], 0)):
            with self.subTest(options=options):
                told = [host.run(["--store", store, *options, script])
                        for store in (sqlite_store, server_store)]
                for done in told:
                    self.assert_ended_cleanly(done, (status,))
                self.assertEqual(told[0].stdout, told[1].stdout)
                # The warnings are the same; only the summary's last words
                # differ, where a dry run on a missing file says so.
                warned = [done.stderr.splitlines()[:-1] for done in told]
                self.assertEqual(warned[0], warned[1])
        self.assertEqual(self.dump(sqlite_store), self.dump(server_store))


if __name__ == "__main__":
    unittest.main()
