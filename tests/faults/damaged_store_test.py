"""A store damaged inside, in a way no check at open sees: every read of it
still ends, with status 1 and the word that it is damaged, and what it
writes stays within what the store holds."""

import pathlib
import sqlite3
import struct

import fault_run
from fault_run import host


def one_group(items):
    return ('ADD_GROUP "G","group"\n' +
            "".join(f'ADD_ITEM {n},"item {n}",5,{n}\n'
                    for n in range(1, items + 1)))


def index_leaves(store):
    connection = sqlite3.connect(store)
    page_size = connection.execute("PRAGMA page_size").fetchone()[0]
    leaves = [row[0] for row in connection.execute(
        "SELECT pageno FROM dbstat WHERE name = 'sqlite_autoindex_record_item_1'"
        " AND pagetype = 'leaf' ORDER BY path")]
    connection.close()
    return page_size, leaves


def swap_cells(store, page, page_size, first, second):
    """Swaps two entries of an index leaf page: the index then hands back a
    number below one it gave before."""
    data = bytearray(pathlib.Path(store).read_bytes())
    base = (page - 1) * page_size + 8  # the cell pointers of a leaf
    a, b = base + 2 * first, base + 2 * second
    data[a:a + 2], data[b:b + 2] = data[b:b + 2], data[a:a + 2]
    pathlib.Path(store).write_bytes(bytes(data))


class DamagedStoreTest(host.StoreTestCase):

    def test_a_walk_over_an_index_that_goes_back_ends_saying_so(self):
        # Within one read, and at the end of a read, where the next read
        # would begin again from the number it went back to.
        for first, second in ((10, 20), (0, 255)):
            with self.subTest(swapped=(first, second)):
                store = self.dir / f"s-{first}-{second}.db"
                self.apply(store, self.write("one.upd", one_group(20000)))
                page_size, leaves = index_leaves(store)
                swap_cells(store, leaves[0], page_size, first, second)
                for fmt in ("table", "csv", "json", "script"):
                    done = host.run(["dump", "--store", store, "--format", fmt],
                                    timeout=60)
                    self.assert_ended_cleanly(done, (1,))
                    self.assertIn(b"the store is damaged", done.stderr)
                    self.assertEqual(done.stdout, b"")
                done = host.run(["--dry-run", "--store", store,
                                 self.write("x.upd", one_group(3))], timeout=60)
                self.assert_ended_cleanly(done, (1,))
                self.assertIn(b"the store is damaged", done.stderr)


if __name__ == "__main__":
    import unittest
    unittest.main()
