"""A store holding what no script can carry (another writer put it there):
dump --format script refuses it, naming the record and the formats that
show it, and those formats do."""

import json
import sqlite3

from update_apply_tests import Workspace, run


def padded(data, width):
    return data + b" " * (width - len(data))


class ScriptDumpRefusalTest(Workspace):
    # What is stored, and how the refusal names it.
    CASES = [
        ("group_code", b'A"B', 'group "A"B", its code: it holds a double '
                               'quote'),
        ("group_text", b'say "hi"', 'group "G", its text: it holds a double '
                                    'quote'),
        ("item_text", b'say "hi"', 'group "G", item 7: its text: it holds a '
                                   'double quote'),
        ("item_text", b"a\0b", 'group "G", item 7: its text: it holds a NUL '
                               'byte'),
        ("item_text", b"two\nlines", 'group "G", item 7: its text: it holds '
                                     'a line end'),
        ("item_text", b" leading", 'group "G", item 7: its text: it begins '
                                   'with a space'),
    ]
    UPDATES = {
        "group_code": "UPDATE record_group SET code = ?",
        "group_text": "UPDATE record_group SET text = ?",
        "item_text": "UPDATE record_item SET text = ?",
    }

    def test_each_refusal_names_the_record_and_the_formats_that_show_it(self):
        for field, data, named in self.CASES:
            with self.subTest(field=field, data=data):
                self.store.unlink(missing_ok=True)
                self.apply(self.script("g.upd", 'ADD_GROUP "G","Group"\n'
                                                'ADD_ITEM 7,"Item",1\n'))
                connection = sqlite3.connect(self.store, isolation_level=None)
                width = 8 if field == "group_code" else 80
                connection.execute(self.UPDATES[field], (padded(data, width),))
                connection.close()
                status, out, err = run(["dump", "--store", self.store,
                                        "--format", "script"])
                self.assertEqual((status, out), (1, b""))
                self.assertEqual(err.decode(), "update-apply: cannot write "
                                 f"the store as a script: {named}; --format "
                                 "json or --format csv shows it\n")
                # json shows it, byte for byte.
                group = json.loads(self.dump("json"))["groups"][0]
                holder, key = {"group_code": (group, "code"),
                               "group_text": (group, "text"),
                               "item_text": (group["items"][0], "text")}[field]
                hexadecimal = holder.get(key + "_hex")
                self.assertEqual(bytes.fromhex(hexadecimal) if hexadecimal
                                 else holder[key].encode(), data)
