#!/usr/bin/env python3
"""A throwaway PostgreSQL cluster in a folder of its own, for tests, the
benchmark and trying the server store out.

    pg_cluster.py start DIR [--durable]   initdb into DIR/data and start it
    pg_cluster.py stop DIR                stop it and remove DIR
    pg_cluster.py uri DIR [DATABASE [ROLE]]  the store URI for a database
    pg_cluster.py standby PRIMARY DIR     a synchronous hot standby of it

The server listens only on a Unix socket in DIR, never on TCP.  It refuses
to run as root, so as root it runs as the user update_test (made by
scripts/deps.sh), or nobody.  Without --durable it skips fsync, which a
throwaway cluster has no use for.  The role "secret" must give its
password (scram-sha-256), which is PG_TEST_PASSWORD ("secret" when it is
not set); every other role is trusted, over the socket only.
"""

import glob
import os
import pwd
import shutil
import subprocess
import sys
import urllib.parse

PASSWORD_ROLE = "secret"
PASSWORD = os.environ.get("PG_TEST_PASSWORD", "secret")


def bin_dir():
    """The Debian server binaries: never whatever else is on PATH."""
    try:
        out = subprocess.run(["pg_config", "--bindir"], capture_output=True,
                             text=True, check=True).stdout.strip()
        if os.path.exists(os.path.join(out, "initdb")):
            return out
    except (OSError, subprocess.CalledProcessError):
        pass
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not found:
        sys.exit("pg_cluster: no PostgreSQL server (Debian package postgresql)")
    return os.path.dirname(found[-1])


def server_user():
    if os.geteuid() != 0:
        return None
    for name in ("update_test", "nobody"):
        try:
            return pwd.getpwnam(name)
        except KeyError:
            pass
    sys.exit("pg_cluster: no unprivileged user to run the server as")


def as_server_user(args, **kwargs):
    user = server_user()
    if user is not None:
        args = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                "--init-groups", "--reset-env", "--"] + args
    return subprocess.run(args, check=True, **kwargs)


def tool(name):
    return os.path.join(bin_dir(), name)


def uri(folder, database="postgres", user="postgres"):
    """A store URI for database on the cluster's socket."""
    who = urllib.parse.quote(user, safe="") + "@"
    host = urllib.parse.quote(os.path.abspath(folder), safe="")
    return f"postgresql://{who}{host}/{database}"


def stop(folder):
    if os.path.exists(os.path.join(folder, "data", "postmaster.pid")):
        try:
            server_ctl(folder, "-m", "immediate", "stop")
        except subprocess.CalledProcessError:
            pass  # not running after all
    shutil.rmtree(folder, ignore_errors=True)


def start(folder, durable=False):
    """A new cluster in folder (anything there before is removed)."""
    folder = os.path.abspath(folder)
    stop(folder)
    os.makedirs(folder)
    user = server_user()
    if user is not None:
        os.chown(folder, user.pw_uid, user.pw_gid)
    os.chmod(folder, 0o755)
    data = os.path.join(folder, "data")
    as_server_user([tool("initdb"), "-D", data, "-U", "postgres", "-A",
                    "trust", "-E", "UTF8", "--locale=C", "--no-sync"],
                   stdout=subprocess.DEVNULL)
    settings = [f"unix_socket_directories = '{folder}'",
                "listen_addresses = ''", "max_connections = 200"]
    if not durable:
        settings += ["fsync = off", "synchronous_commit = off",
                     "full_page_writes = off"]
    write_as_server_user(os.path.join(data, "pg_hba.conf"),
                         f"local all {PASSWORD_ROLE} scram-sha-256\n"
                         "local all all trust\n")
    write_as_server_user(os.path.join(data, "postgresql.auto.conf"),
                         "".join(s + "\n" for s in settings))
    server_ctl(folder, "start")
    psql(folder, f"CREATE ROLE {PASSWORD_ROLE} LOGIN PASSWORD "
                 + sql_literal(PASSWORD))


def sql_literal(text):
    """text as an SQL string literal (standard_conforming_strings is on)."""
    return "'" + text.replace("'", "''") + "'"


def psql(folder, sql, database="postgres"):
    """Runs fixed SQL of the caller's own as the superuser; its output."""
    return subprocess.run(
        [os.path.join(bin_dir(), "psql"), "-X", "-q", "-A", "-t",
         "-v", "ON_ERROR_STOP=1", "-h", os.path.abspath(folder),
         "-U", "postgres", "-d", database, "-c", sql],
        check=True, capture_output=True, text=True).stdout


def server_ctl(folder, *action):
    as_server_user([tool("pg_ctl"), "-D", os.path.join(folder, "data"),
                    "-l", os.path.join(folder, "server.log"), "-w", *action],
                   stdout=subprocess.DEVNULL)


def write_as_server_user(path, text):
    as_server_user(["sh", "-c", 'cat > "$0"', path], text=True, input=text)


STANDBY_NAME = "standby"


def make_primary(folder):
    """Lets the cluster in folder take a standby over its socket, and makes
    its commits wait until that standby has applied them."""
    data = os.path.join(folder, "data")
    as_server_user(["sh", "-c", 'cat >> "$0"', os.path.join(data, "pg_hba.conf")],
                   text=True, input="local replication all trust\n")
    psql(folder, "ALTER SYSTEM SET synchronous_standby_names = "
         + sql_literal(STANDBY_NAME))
    psql(folder, "ALTER SYSTEM SET synchronous_commit = 'remote_apply'")
    psql(folder, "SELECT pg_reload_conf()")


def start_standby(primary, folder, apply_delay_ms=0):
    """A hot standby of the cluster in primary, in folder, fed over the
    primary's Unix socket and confirming its commits synchronously; with
    apply_delay_ms, each commit waits that long at least."""
    primary, folder = os.path.abspath(primary), os.path.abspath(folder)
    stop(folder)
    os.makedirs(folder)
    user = server_user()
    if user is not None:
        os.chown(folder, user.pw_uid, user.pw_gid)
    os.chmod(folder, 0o755)
    data = os.path.join(folder, "data")
    as_server_user([tool("pg_basebackup"), "-D", data, "-h", primary, "-U",
                    "postgres", "-X", "stream", "-c", "fast", "--no-sync"],
                   stdout=subprocess.DEVNULL)
    write_as_server_user(os.path.join(data, "standby.signal"), "")
    conninfo = f"host={primary} user=postgres application_name={STANDBY_NAME}"
    as_server_user(["sh", "-c", 'cat >> "$0"',
                    os.path.join(data, "postgresql.auto.conf")], text=True,
                   input=f"unix_socket_directories = '{folder}'\n"
                         f"primary_conninfo = {sql_literal(conninfo)}\n"
                         "hot_standby = on\n"
                         f"recovery_min_apply_delay = {apply_delay_ms}\n")
    server_ctl(folder, "start")


def promote(folder):
    server_ctl(folder, "promote")


def restart(folder):
    """Stops the server at once, as a crash would, and starts it again."""
    server_ctl(folder, "-m", "immediate", "stop")
    server_ctl(folder, "start")


def main(argv):
    if len(argv) >= 2 and argv[0] == "start":
        start(argv[1], durable="--durable" in argv[2:])
    elif len(argv) == 2 and argv[0] == "stop":
        stop(argv[1])
    elif len(argv) == 3 and argv[0] == "standby":
        make_primary(argv[1])
        start_standby(argv[1], argv[2])
    elif len(argv) in (2, 3, 4) and argv[0] == "uri":
        print(uri(*argv[1:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
