"""Each hand-written mistake gets one warning that names its real cause and
what the store got, and fails --strict; a flood of warnings of one kind is
capped, counted and summed up by kind."""

import unittest

from update_apply_tests import Workspace, run

# Each runs after a group G whose item 0 is there, with values 777, 778, 779.
BEFORE = b'ADD_GROUP "G","Group"\r\nADD_ITEM 0,"Set",6,777,778,779\r\n'


class WarningCauseTest(Workspace):
    # (line, its one warning)
    CASES = [
        # A forgotten closing quote: the line end goes into the text.
        (b'ADD_GROUP "X","open text\r\n',
         r'text "open text\r\n" has no closing quote: the line end is part '
         r"of the text"),
        (b'ADD_ITEM 1,"Open text\r\n',
         r'item not added: text "Open text\r\n" has no closing quote: the '
         r"line end is part of the text, and no value type is left"),
        (b'ADD_ITEM 3,"Unclosed,1\r\n',
         r'item not added: text "Unclosed,1\r\n" has no closing quote: the '
         r"line end is part of the text, and no value type is left"),
        (b'ADD_GROUP "XYZ\n',
         r'group not added: code "XYZ\n" has no closing quote: the line end '
         r"is part of the code, and no text is left"),
        (b'ADD_GROUP "X","no line end',
         'text "no line end" has no closing quote: the text runs to the end '
         "of the line"),
        # A blank before the comma ends the number's field early.
        (b'ADD_ITEM 7 ,"spaces",1\r\n',
         'item not added: the blank before the comma after item number "7" '
         "ends the number's field, so the text is the empty field up to that "
         'comma, and the value type was read from ""spaces""'),
        (b"ADD_ITEM 1,Unquoted item,1\r\n",
         'item not added: text "Unquoted item" is not in double quotes, so it '
         'was read as an empty text, and the value type was read from "item"'),
        # The value type as it was read.
        (b'ADD_ITEM 1,"Nine",9\r\n',
         "item not added: value type 9 is not one of 1 to 6"),
        (b'ADD_ITEM 1,"Word",six\r\n',
         'item not added: value type "six" is not a number'),
        (b'ADD_ITEM 1,"Empty",,1\r\n',
         "item not added: the value type is empty"),
        (b'ADD_ITEM 1,"Text"\r\n',
         "item not added: the line ends before its value type"),
        (b'ADD_ITEM 1,"a" 1\r\n',
         'item not added: text "a" is followed by "1" after its closing '
         "quote, which was dropped, and no value type is left"),
        (b"ADD_ITEM 1\r\n",
         "item not added: the line ends after item number 1, before its text"),
        (b"ADD_ITEM one\r\n",
         'item not added: item number "one" is not a decimal number'),
        (b'ADD_GROUP "X"\r\n',
         "group not added: the line ends after its code, before its text"),
        (b"ADD_GROUP X\r\n",
         'group not added: code "X" is not in double quotes, so it was read '
         "as an empty code, and no text follows it"),
        # Nothing is added for an item that is there: the store was given
        # nothing.
        (b'ADD_ITEM 0x10,"Hex",1\r\n',
         'item number "0x10" is not a whole number of at most 10 characters; '
         "it reads as 0, and item 0 is there already, so nothing was added"),
        # The same blank before a value's comma.
        (b'ADD_ITEM 2,"Blank",5 ,3\r\n',
         'value 1 is missing: the blank before the comma after the value type '
         '"5" ends that field, so the comma ends an empty one; slot 1 keeps '
         '777, as earlier lines left it'),
        # What a slot that is not written holds.
        (b'ADD_ITEM 2,"Two of three",6,1,2\r\n',
         "value 3 is missing; slot 3 keeps 779, as earlier lines left it"),
        # Control bytes and bytes that are not UTF-8 are shown escaped.
        (b'ADD_ITEM 1,"\x1b\xff\x01\r\n',
         r'item not added: text "\x1B\xFF\x01\r\n" has no closing quote: '
         r"the line end is part of the text, and no value type is left"),
    ]

    def test_each_mistake_gets_one_warning_naming_its_cause(self):
        for n, (line, warning) in enumerate(self.CASES):
            with self.subTest(line=line):
                store = self.dir / f"{n}.db"
                script = self.script(f"{n}.upd", BEFORE + line)
                _, err = self.apply(script.name, store=store)
                lines = err.decode().splitlines()
                self.assertEqual(lines[:-1], [
                    f"update-apply: {n}.upd:3: warning: {warning}"])
                _, err = self.apply("--strict", script.name,
                                    store=self.dir / f"strict-{n}.db",
                                    expect=1)
                self.assertIn(b"--strict: 1 warning", err)

    def test_explain_tells_the_same_cause(self):
        script = self.script("e.upd", BEFORE + b'ADD_ITEM 1,"Nine",9\n')
        out, _ = self.apply("--explain", script.name)
        self.assertEqual(out.decode().splitlines()[-1],
                         "e.upd:3: item not added: value type 9 is not one "
                         "of 1 to 6")

    def test_one_word_for_each_outcome(self):
        lines = b"".join(line for line, _ in self.CASES)
        script = self.script("all.upd", BEFORE + lines)
        out, err = self.apply("--explain", "--max-warnings=0", script.name)
        self.assertNotIn(b"not saved", out + err)


class WarningFloodTest(Workspace):
    LOSSY = 1000

    def flood(self):
        lines = [BEFORE]
        lines += [b'ADD_ITEM %d,"x",6,1,2\n' % n
                  for n in range(1, self.LOSSY + 1)]
        lines += [b'ADD_ITEM %d,"x",1,5\n' % n
                  for n in range(self.LOSSY + 1, self.LOSSY + 4)]
        return self.script("flood.upd", b"".join(lines))

    def warnings(self, err):
        return [l for l in err.decode().splitlines() if ": warning: " in l]

    def test_after_the_cap_warnings_of_a_kind_are_counted_not_printed(self):
        tally = ("update-apply: warnings: 1000 value missing (20 shown), "
                 "3 field not read; --max-warnings=0 shows them all")
        for options, shown, last in (
                ((), 23, tally),
                (("--max-warnings", "2"), 4,
                 tally.replace("(20 shown)", "(2 shown)").replace(
                     "field not read", "field not read (2 shown)")),
                (("--max-warnings=0",), 1003, None)):
            with self.subTest(options=options):
                store = self.dir / f"{len(options)}-{shown}.db"
                _, err = self.apply(*options, self.flood().name, store=store)
                self.assertEqual(len(self.warnings(err)), shown)
                lines = err.decode().splitlines()
                self.assertIn("(1003 warnings)", lines[-1])
                if last:
                    self.assertEqual(lines[-2], last)
                else:
                    self.assertNotIn("shows them all", err.decode())
        # Every item was added, whatever was shown.
        self.assertEqual(len(self.contents(store)[0][2]), self.LOSSY + 4)

    def test_the_cap_changes_neither_strict_nor_the_status(self):
        _, err = self.apply("--strict", "-q", "--max-warnings=1",
                            self.flood().name, expect=1)
        self.assertIn(b"--strict: 1003 warnings", err)
        self.assertIn(b"shows them all", err)  # --quiet keeps the tally
        self.assertEqual(len(self.warnings(err)), 2)
        self.assertTrue(not self.store.exists() or self.contents() == [])

    def test_a_count_that_is_not_a_number_or_for_dump_is_a_usage_error(self):
        _, err = self.apply("--max-warnings=many", "x.upd", expect=2)
        self.assertIn(b"invalid --max-warnings 'many'", err)
        status, _, err = run(["dump", "--max-warnings=5"], cwd=self.dir)
        self.assertEqual(status, 2)
        self.assertIn(b"--max-warnings do not go with dump", err)


if __name__ == "__main__":
    unittest.main()
