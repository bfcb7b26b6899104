"""What the fault tests share: update-apply run with the fault shim in
front of the C library, on a store in a folder of its own, and the checks
that what a run said matches what the file holds.

Besides what host.py is given, the build passes FAULT_SHIM, the shim's path.
FAULT_SWEEP=full makes the sweeps try every call instead of a sample."""

import os
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent /
                       "robustness"))
import host  # noqa: E402

SHIM = os.environ["FAULT_SHIM"]
FULL_SWEEP = os.environ.get("FAULT_SWEEP") == "full"


def script(groups, items, tag):
    """A script of groups with items of every value type."""
    lines = []
    for g in range(groups):
        lines.append(f'ADD_GROUP "G{g:04d}","Group {g} {tag}"')
        lines += [f'ADD_ITEM {n},"Item {n} of {g}",{1 + n % 6},{n},{g},{n}'
                  for n in range(1, items + 1)]
    return "\n".join(lines) + "\n"


def run_with_shim(args, folder, **settings):
    """update-apply with the shim watching folder; settings are FAULT_*."""
    env = host.environment({f"FAULT_{k.upper()}": str(v)
                            for k, v in settings.items()})
    env["FAULT_DIR"] = str(folder)
    env["LD_PRELOAD"] = SHIM
    # A sanitizer runtime wants to come first; the shim stands before it.
    env["ASAN_OPTIONS"] = ":".join(
        o for o in (os.environ.get("ASAN_OPTIONS"),
                    "verify_asan_link_order=0") if o)
    return subprocess.run(host.command(args), env=env, capture_output=True,
                          timeout=300)


def call_counts(args, folder, **settings):
    """How many calls of each class a clean run makes on folder's files."""
    counts = pathlib.Path(folder).parent / "counts"
    run_with_shim(args, folder, counts=counts, **settings)
    found = dict(line.split() for line in counts.read_text().splitlines())
    return {name: int(n) for name, n in found.items()}


def sample(count, dense=12):
    """Which of the calls 1..count to fail: all of them in a full sweep,
    else the first few, the last few and an even spread between."""
    if FULL_SWEEP or count <= dense:
        return list(range(1, count + 1))
    ends = list(range(1, 4)) + list(range(count - 2, count + 1))
    step = max(1, count // (dense - len(ends)))
    return sorted(set(ends + list(range(4, count - 2, step))))


def ground(case, store, before, after):
    """What the file holds, as "before" or "after"; fails the case when it
    is neither or is unsound.  A dump reads it first, which undoes a session
    cut off in its commit exactly as the next run would."""
    path = pathlib.Path(store)
    if before is None and not path.exists():
        return "before"
    done = host.run(["dump", "--store", store, "--format", "script"])
    # The undone creation of a store whose removal the system refused.
    if before is None and path.stat().st_size == 0:
        return "before"
    case.assert_ended_cleanly(done, (0,))
    case.assertEqual(host.integrity_problems(store), [])
    if done.stdout == after:
        return "after"
    # Where there was no store, one that holds nothing is the old state too.
    case.assertEqual(done.stdout, before if before is not None else b"",
                     "neither the old nor the new store")
    return "before"


UNKNOWN = b"whether the session was stored could not be found out"


def assert_told_the_truth(case, done, held):
    """The status and the message say what the file holds."""
    err = done.stderr.decode(errors="replace")
    case.assert_ended_cleanly(done)
    if done.returncode == 0:
        case.assertEqual(held, "after", err)
        return
    if UNKNOWN.decode() in err or "is not known" in err:
        return  # said it does not know: either state is the truth
    if "the run was applied" in err:
        case.assertEqual(held, "after", err)
        return
    if "the session was stored, but" in err:
        case.assertEqual(held, "after", err)
    else:
        case.assertRegex(err, "nothing was applied|nothing of this session|"
                              "cannot open the store|cannot load the plug-in")
        case.assertEqual(held, "before", err)
