#!/usr/bin/env python3
"""python_loader.py DATABASE SCHEMA RECORDS

The yardstick for a plain Python script with the sqlite3 module: what a user
without update-apply would write to load records.tsv (from
make_bench_scripts).  One transaction; each group is inserted unless its code
exists and then found by code, each item inserted unless present.
"""
import sqlite3
import sys


def load(database, schema_path, records_path):
    connection = sqlite3.connect(database, isolation_level=None)
    with open(schema_path, encoding="utf-8") as schema:
        connection.executescript(schema.read())
    cursor = connection.cursor()
    cursor.execute("BEGIN")
    group_id = None
    with open(records_path, encoding="utf-8", newline="\n") as records:
        for line in records:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "G":
                cursor.execute(
                    "INSERT OR IGNORE INTO groups(code, text) VALUES (?, ?)",
                    (fields[1], fields[2]))
                cursor.execute("SELECT id FROM groups WHERE code = ?",
                               (fields[1],))
                group_id = cursor.fetchone()[0]
            else:
                cursor.execute(
                    "INSERT OR IGNORE INTO items VALUES (?, ?, ?, ?, ?, ?, ?)",
                    (group_id, int(fields[1]), fields[2], int(fields[3]),
                     int(fields[4]), int(fields[5]), int(fields[6])))
    cursor.execute("COMMIT")
    connection.close()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: python_loader.py DATABASE SCHEMA RECORDS")
    load(*sys.argv[1:])
