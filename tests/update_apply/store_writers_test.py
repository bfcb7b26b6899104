"""What a store library lacks is told as the store's fault, naming its file."""

import os
import pathlib

from update_apply_tests import SAMPLE, Workspace, posix_only, run


# record_store_export() is the ELF store's lookup; a Windows store exports
# its operations by ordinal instead.
@posix_only("a store library without record_store_export()")
class StoreLackingTest(Workspace):
    def test_a_store_without_record_store_export_is_named_as_the_store(self):
        folder = os.environ["STORE_WITHOUT_EXPORT_DIR"]
        store = str(pathlib.Path(folder) / "librecord_store.so")
        for args in (["--store", self.store, SAMPLE],
                     ["dump", "--store", self.store]):
            with self.subTest(command=args[0]):
                status, out, err = run(args, cwd=self.dir,
                                       env={"LD_LIBRARY_PATH": folder})
                self.assertEqual((status, out), (1, b""))
                self.assertRegex(
                    err.decode(),
                    "^update-apply: the store library " + store + " lacks "
                    "record_store_export, which every store library must "
                    r"export \(see record_store.h\); the plug-in "
                    r"\S+libupdate_plugin.so cannot be loaded with it\n$")
        self.assertFalse(self.store.exists())
