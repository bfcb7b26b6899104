"""The dumps read by the tools people read them with (jq, csvkit, Python's
csv and json), which must get back every byte the store holds.

What the store holds is asked of the sqlite3 shell, through the views."""

import codecs
import csv
import io
import json
import re
import subprocess
import unittest

from update_apply_tests import Workspace, generated_script

# Bytes a script can carry that the escapes must not be confused by.
AWKWARD_SCRIPT = generated_script() + (
    b'ADD_GROUP "BACK\\","a \\x41 that is text, \\\\ and \\"\n'
    b'ADD_ITEM 1,"\\xFF\\\x01\x1b[0m\xe2\x82",4,0\n')

# One U+FFFD for each byte that is not part of well-formed UTF-8.
codecs.register_error("each_byte", lambda e: ("\ufffd" * (e.end - e.start),
                                              e.end))

ESCAPE = re.compile(rb"\\(\\|x[0-9A-F]{2})")


def tool(*args, stdin=b""):
    done = subprocess.run(args, input=stdin, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {done.stderr.decode()}")
    return done.stdout


def unescaped(text):
    """The bytes that --csv-bytes=escape wrote as text."""
    escaped = text.encode("utf-8")
    rest = ESCAPE.sub(b"", escaped)
    assert b"\\" not in rest, f"a backslash that is no escape in {text!r}"
    return ESCAPE.sub(lambda m: b"\\" if m[1] == b"\\"
                      else bytes([int(m[1][1:], 16)]), escaped)


class ReadersTest(Workspace):
    def setUp(self):
        super().setUp()
        self.apply(self.script("awkward.upd", AWKWARD_SCRIPT))
        self.rows = self.stored_rows()

    def stored_rows(self):
        """One row per item, and one per group without items, as bytes and
        numbers: (code, text, number, text, type, value_1, value_2, value_3)."""
        query = ("SELECT hex(g.group_code) AS code, hex(g.group_text) AS text,"
                 " i.item_number AS number, hex(i.item_text) AS item_text,"
                 " i.value_type AS type, i.value_1 AS v1, i.value_2 AS v2,"
                 " i.value_3 AS v3"
                 " FROM groups_view AS g LEFT JOIN items_view AS i"
                 " USING (group_id) ORDER BY g.group_id, i.item_number")
        rows = json.loads(tool("sqlite3", "-json", str(self.store), query))
        return [(bytes.fromhex(r["code"]), bytes.fromhex(r["text"]),
                 r["number"],
                 None if r["number"] is None else bytes.fromhex(r["item_text"]),
                 r["type"], r["v1"], r["v2"], r["v3"]) for r in rows]

    def assert_rows_from_csv(self, rows, to_bytes):
        # csvjson gives an empty field as null.
        header, *body = [["" if f is None else f for f in r] for r in rows]
        self.assertEqual(header, ["group_code", "group_text", "item_number",
                                  "item_text", "value_type", "value_1",
                                  "value_2", "value_3"])
        number = lambda f: None if f == "" else int(f)
        got = [(to_bytes(r[0]), to_bytes(r[1]), number(r[2]),
                None if r[2] == "" else to_bytes(r[3]),
                *(number(f) for f in r[4:])) for r in body]
        self.assertEqual(got, self.rows)


class JsonReadersTest(ReadersTest):
    def assert_text(self, holder, name, exact):
        """A string by the replacement rule, and the exact bytes in name_hex
        only where the string does not have them."""
        text = holder[name]
        self.assertIsInstance(text, str)
        self.assertEqual(text, exact.decode("utf-8", "each_byte"))
        if text.encode("utf-8") == exact:
            self.assertNotIn(name + "_hex", holder)
        else:
            self.assertEqual(bytes.fromhex(holder[name + "_hex"]), exact)

    def test_python_gets_strings_numbers_and_every_byte(self):
        groups = json.loads(self.dump("json"))["groups"]
        rows = iter(self.rows)
        for g in groups:
            for i in g["items"] or [None]:
                code, text, number, item_text, *typed = next(rows)
                self.assert_text(g, "code", code)
                self.assert_text(g, "text", text)
                if i is None:
                    self.assertIsNone(number)
                    continue
                self.assert_text(i, "text", item_text)
                values = i["values"] + [None] * (3 - len(i["values"]))
                self.assertEqual([i["number"], i["type"], *values],
                                 [number, *typed])
        self.assertIsNone(next(rows, None))

    def test_jq_takes_every_code_and_text_as_a_string(self):
        dump = self.dump("json")
        lowered = tool("jq", "-r", ".groups[].code | ascii_downcase",
                       stdin=dump).decode("utf-8").splitlines()
        self.assertEqual(len(lowered), len({r[0] for r in self.rows}))
        self.assertEqual(
            json.loads(tool("jq", "-c", "[.groups[] | .code, .text,"
                            " .items[].text] | map(type) | unique",
                            stdin=dump)), ["string"])
        # One convention per value type.
        ranges = json.loads(tool("jq", "-c", """
            [.groups[].items[] | {hex: (.type == 3 or .type == 4), v: .values[]}]
            | group_by(.hex) | map({hex: .[0].hex, types: (map(.v | type) | unique),
                                   min: (map(.v) | min), max: (map(.v) | max)})""",
                                  stdin=dump))
        for r in ranges:
            self.assertEqual(r["types"], ["number"])
            low, high = (0, 2**32 - 1) if r["hex"] else (-2**31, 2**31 - 1)
            self.assertTrue(low <= r["min"] <= r["max"] <= high, r)
        self.assertEqual(json.loads(tool(
            "jq", "-c", '[.groups[].items[] | select(.text == "Hex high")'
            ' | .values[0]]', stdin=dump)), [4294967295])
        # The exact bytes through jq: the companion, or else the string.
        codes = [bytes.fromhex(hex_form) if hex_form else text.encode("utf-8")
                 for text, hex_form in json.loads(tool(
                     "jq", "-c", "[.groups[] | [.code, .code_hex]]",
                     stdin=dump))]
        self.assertEqual(codes, list(dict.fromkeys(r[0] for r in self.rows)))


class CsvReadersTest(ReadersTest):
    def test_the_store_has_what_the_escapes_could_trip_on(self):
        texts = b"".join(r[1] + (r[3] or b"") for r in self.rows)
        for awkward in (b"\\x41", b"\\\\", b"\xff", b"\x01", b"\xe2\x82"):
            self.assertIn(awkward, texts)

    def test_escaped_csv_is_strict_utf8_for_python(self):
        dump = self.dump("csv")
        self.assertEqual(dump, self.dump("csv", "--csv-bytes=escape"))
        text = dump.decode("utf-8")  # strict: fails on any other byte
        rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
        self.assert_rows_from_csv(rows, unescaped)

    def test_escaped_csv_is_read_by_csvkit(self):
        dump = self.dump("csv")
        csv_file = self.dir / "dump.csv"
        csv_file.write_bytes(dump)
        # From a file and from standard input, which csvkit reads
        # differently; escaped, each row is one line either way.
        for args, stdin in (([str(csv_file)], b""), ([], dump)):
            records = json.loads(tool("csvjson", "--no-inference", *args,
                                      stdin=stdin))
            rows = [list(records[0])] + [list(r.values()) for r in records]
            self.assert_rows_from_csv(rows, unescaped)
            rows = list(csv.reader(io.StringIO(tool(
                "csvformat", "-U", "1", *args, stdin=stdin).decode("utf-8"),
                newline="")))
            self.assert_rows_from_csv(rows, unescaped)
        # csvkit's own reading of the columns: each of one type, with the
        # values that the store holds (csvjson writes some as 1200.0).
        inferred = json.loads(tool("csvjson", str(csv_file)))
        for at, column in enumerate(("value_type", "value_1", "value_2",
                                     "value_3"), start=4):
            self.assertEqual([r[column] for r in inferred],
                             [row[at] for row in self.rows], column)
        self.assertEqual([r["item_number"] for r in inferred],
                         [row[2] for row in self.rows])

    def test_raw_csv_gives_the_bytes_as_stored(self):
        dump = self.dump("csv", "--csv-bytes=raw")
        with self.assertRaises(UnicodeDecodeError):
            dump.decode("utf-8")
        latin1 = lambda f: f.encode("latin-1")
        rows = list(csv.reader(io.StringIO(dump.decode("latin-1"), newline="")))
        self.assert_rows_from_csv(rows, latin1)
        # csvkit keeps a line end inside a field only when it reads standard
        # input, and writes in the encoding it was told to read.
        records = json.loads(tool("csvjson", "--no-inference", "-e", "latin-1",
                                  stdin=dump).decode("latin-1"))
        rows = [list(records[0])] + [list(r.values()) for r in records]
        self.assert_rows_from_csv(rows, latin1)

if __name__ == "__main__":
    unittest.main()
