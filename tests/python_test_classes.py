"""The unittest classes of a folder's test files, for CTest.

  list FILE...          prints MODULE.CLASS for every class in the files
                        that has tests of its own or from a base class in
                        the same file; fails when a file has none.  Reads
                        the files without importing them, so it runs when
                        CMake configures.
  check DIR MODULE.CLASS...
                        imports the test files of DIR as unittest does and
                        fails unless the classes with tests are exactly the
                        ones given: a class whose tests come from elsewhere
                        would otherwise never run."""

import ast
import pathlib
import sys
import unittest

PATTERNS = ("*_test.py", "*_tests.py")


def classes_with_tests(path):
    tree = ast.parse(pathlib.Path(path).read_bytes(), filename=str(path))
    classes = {node.name: node for node in tree.body
               if isinstance(node, ast.ClassDef)}

    def has_tests(node, seen=()):
        if any(isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef))
               and item.name.startswith("test") for item in node.body):
            return True
        return any(isinstance(base, ast.Name) and base.id in classes
                   and base.id not in seen
                   and has_tests(classes[base.id], seen + (node.name,))
                   for base in node.bases)

    return [name for name, node in classes.items() if has_tests(node)]


def list_classes(files):
    for path in files:
        found = classes_with_tests(path)
        if not found:
            sys.exit(f"{path}: no unittest class with a test in it")
        for name in found:
            print(f"{pathlib.Path(path).stem}.{name}")


def loaded_classes(folder):
    sys.path.insert(0, str(folder))
    found = set()

    def walk(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                walk(test)
            else:
                found.add(f"{type(test).__module__}.{type(test).__name__}")

    for pattern in PATTERNS:
        for path in sorted(pathlib.Path(folder).glob(pattern)):
            walk(unittest.defaultTestLoader.loadTestsFromName(path.stem))
    return found


def check(folder, listed):
    found, listed = loaded_classes(folder), set(listed)
    for name in sorted(found - listed):
        print(f"{name} has tests that no CTest test runs")
    for name in sorted(listed - found):
        print(f"{name} has a CTest test but no tests")
    if found != listed:
        sys.exit(1)
    print(f"{len(found)} classes, each its own CTest test")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "list":
        list_classes(sys.argv[2:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
