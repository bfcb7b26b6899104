"""The GNU habits of update-apply: shortened long options, bash completion
of every option and value, and a manual page that reads as --help does."""

import os
import pathlib
import re
import subprocess
import tempfile
import unittest

from update_apply_tests import SAMPLE, Workspace, posix_only, run


def options_in_help(*args, until=None):
    """The options that --help lists (an entry's tag: "-n, --dry-run"), up
    to the line until."""
    _, out, _ = run([*args, "--help"])
    found = set()
    for line in out.decode().splitlines():
        if line == until:
            break
        entry = re.match(r" {2,6}(-\S.*?)(?:  |$)", line)
        if entry:
            for name in entry.group(1).split(", "):
                found.add(name.split("=")[0])
    return found


class LongOptionPrefixTest(Workspace):
    def test_a_prefix_of_one_option_alone_is_that_option(self):
        for args in (["--dry", SAMPLE], ["--d", SAMPLE], ["--dry-run", SAMPLE],
                     ["--sto", self.dir / "other.db", "-n", SAMPLE],
                     ["--str", "--dry", SAMPLE], ["--wa=100", "-n", SAMPLE]):
            with self.subTest(args=args):
                status, out, err = run(args, cwd=self.dir)
                self.assertEqual(status, 0, err)
        # Taken, not a usage error: the store named does not exist yet.
        status, _, err = run(["dump", "--stor", self.store, "--form", "json"],
                             cwd=self.dir)
        self.assertEqual(status, 1, err)
        self.assertIn(b"cannot read the store: " + bytes(self.store), err)
        self.apply(SAMPLE)
        status, out, _ = run(["dump", "--sto", self.store, "--fo=csv",
                              "--csv=raw"], cwd=self.dir)
        self.assertEqual(status, 0)
        self.assertTrue(out.startswith(b"group_code,"), out)
        self.assertFalse(pathlib.Path(self.dir / "other.db").exists())

    def test_ambiguous_and_misfitting_prefixes_are_usage_errors(self):
        cases = [
            (["--s", SAMPLE], b"option '--s' is ambiguous; possibilities: "
                              b"'--store' '--strict'\n"),
            (["--st=x.db", SAMPLE], b"option '--st' is ambiguous; "
                                    b"possibilities: '--store' '--strict'\n"),
            (["dump", "--s"], b"option '--s' is ambiguous; possibilities: "
                              b"'--store' '--strict'\n"),
            # A shortened name is told by its full one from then on.
            (["--dr=1", SAMPLE], b"option '--dry-run' doesn't allow an "
                                 b"argument\n"),
            (["dump", "--fo"], b"option '--format' needs a value\n"),
            # Options of dump are no candidates outside it.
            (["--c=raw", SAMPLE], b"unrecognized option '--c'\n"),
            (["--dry-runs", SAMPLE], b"unrecognized option '--dry-runs'\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run(args, cwd=self.dir)
                self.assertEqual((status, out), (2, b""))
                self.assertEqual(err, b"update-apply: " + message +
                                 b"Try 'update-apply --help' for more "
                                 b"information.\n")
        self.assertFalse(self.store.exists())


@posix_only("the manual page and completion are for Linux")
class Installed(Workspace):
    """The build installed into a folder of its own, once for the class."""

    @classmethod
    def setUpClass(cls):
        cls._prefix = tempfile.TemporaryDirectory()
        cls.prefix = pathlib.Path(cls._prefix.name)
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install",
                        os.environ["BUILD_DIR"], "--prefix", cls.prefix],
                       check=True, capture_output=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls._prefix.cleanup()


class CompletionTest(Installed):
    def complete(self, line):
        """What bash offers for the last word of line ('' for a new one)."""
        completion = self.prefix / "share/bash-completion/completions/update-apply"
        script = ("source /usr/share/bash-completion/bash_completion; "
                  'source "$1"; COMP_LINE=$2; COMP_POINT=${#COMP_LINE}; '
                  "read -ra COMP_WORDS <<< \"$COMP_LINE\"; "
                  '[[ $COMP_LINE == *" " ]] && COMP_WORDS+=(""); '
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _update_apply; "
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        done = subprocess.run(["bash", "-c", script, "bash", completion, line],
                              capture_output=True, cwd=self.dir, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return set(done.stdout.decode().split())

    def test_every_option_of_help_is_offered(self):
        # The main help tells dump's options after its own.
        for line, listed in (
                ("update-apply -", options_in_help(until="Dump options:")),
                ("update-apply dump -", options_in_help("dump"))):
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), listed)

    def test_values_are_offered_for_full_and_shortened_options(self):
        self.script("a.upd", "")
        cases = [
            ("update-apply dump --format ", {"table", "csv", "json", "script"}),
            ("update-apply dump --format=j", {"json"}),
            ("update-apply dump --form s", {"script"}),
            ("update-apply dump --format csv --csv-bytes ", {"escape", "raw"}),
            ("update-apply dump --format csv --csv-bytes=r", {"raw"}),
            ("update-apply dump --format csv --csv ", {"escape", "raw"}),
            ("update-apply --wait ", set()),
            ("update-apply --store a.", {"a.upd"}),
            ("update-apply -n a.", {"a.upd"}),
            ("update-apply ", {"dump", "a.upd"}),
            ("update-apply --dry", {"--dry-run"}),
            ("update-apply --csv", set()),
        ]
        for line, offered in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), offered)


class ManualPageTest(Installed):
    SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS",
                "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"]

    def setUp(self):
        super().setUp()
        page = self.prefix / "share/man/man1/update-apply.1"
        done = subprocess.run(["man", "-l", page], capture_output=True,
                              env={**os.environ, "MANWIDTH": "80",
                                   "MAN_KEEP_FORMATTING": "",
                                   "MANROFFOPT": "-rHY=0"},
                              timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.lines = done.stdout.decode().splitlines()[1:-1]

    def sections(self):
        """{heading: [paragraph, ...]}, a paragraph being its lines."""
        sections, name = {}, None
        for line in self.lines:
            if line and not line[0].isspace():
                name = line
                sections[name] = [[]]
            elif name is None:
                continue
            elif len(line) - len(line.lstrip()) == 3:
                sections[name].append([line])  # a sub-section heading
                sections[name].append([])
            elif line.strip():
                sections[name][-1].append(line)
            elif sections[name][-1]:
                sections[name].append([])
        return {name: [p for p in paragraphs if p]
                for name, paragraphs in sections.items()}

    def test_its_sections_are_there_in_order(self):
        self.assertEqual(list(self.sections()), self.SECTIONS)

    def test_no_paragraph_is_broken(self):
        # A paragraph is text at one indent, or a tag (a short term such as
        # an option, a format or a status) with its description indented
        # under it or beside it.  A broken one shows as prose taken for a
        # tag, or as a line at an indent of its own.
        tags = set()
        for name, paragraphs in self.sections().items():
            for lines in paragraphs:
                indents = [len(l) - len(l.lstrip()) for l in lines]
                # A tag short enough to have its description beside it.
                beside = re.match(r" {7}(\S+) +(?=\S)", lines[0])
                if beside and beside.end() == 14:
                    tags.add(beside.group(1))
                if len(lines) == 1 or len(set(indents)) == 1:
                    continue
                with self.subTest(section=name, paragraph=lines[0]):
                    self.assertEqual(len(set(indents[1:])), 1, lines)
                    self.assertLess(indents[0], indents[1], lines)
                    first = lines[0]
                    beside = first[indents[1]:] if len(first) > indents[1] \
                        and first[indents[1] - 1] == " " else ""
                    tag = first[:len(first) - len(beside)].strip()
                    self.assertLessEqual(len(tag.split()), 2, lines)
                    tags.add(tag)
        # Each entry of a list in --help is a tagged paragraph of its own.
        self.assertLessEqual(
            {"table", "csv", "json", "script", "escape", "raw", "0", "1", "2",
             "128+N", "RECORD_STORE", "RECORD_STORE_WAIT", "-n, --dry-run",
             "--csv-bytes=escape|raw", 'ADD_GROUP "CODE","Text"'}, tags)

    def test_environment_names_the_server_uri_and_nothing_else(self):
        text = " ".join(" ".join(p) for p in self.sections()["ENVIRONMENT"])
        text = " ".join(text.split())
        self.assertIn("RECORD_STORE the store: a postgresql:// or postgres:// "
                      "URI names a store on a PostgreSQL server", text)
        self.assertIn("postgresql://[USER@][HOST][:PORT][/DATABASE]", text)
        self.assertIn("RECORD_STORE_WAIT", text)
        self.assertNotIn("--format", text)

    def test_help_names_the_server_form_of_the_store(self):
        _, out, _ = run(["--help"])
        self.assertRegex(out.decode(), r"RECORD_STORE +the store: a "
                                       r"postgresql:// or postgres:// URI")


if __name__ == "__main__":
    unittest.main()
