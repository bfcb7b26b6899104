"""Several hosts started at once on one store, with scripts that share most
of their groups and items (in different orders, with their own texts and
values) and add some of their own.  Every host must succeed, nothing may be
stored twice, and the store must end exactly as if the scripts had been
applied one after the other, in the order their sessions committed."""

import random
import re
import unittest

import host

HOSTS = 5
SHARED_GROUPS = 150
OWN_GROUPS = 50
ITEMS_PER_GROUP = 40

# Every text names the host whose script it is in.
TAG = re.compile(r"\(host (\d+)\)$")


def group_lines(code, host, numbers):
    lines = [f'ADD_GROUP "{code}","Group {code} (host {host})"']
    lines += [f'ADD_ITEM {n},"Item {n} of {code} (host {host})",5,{n * 10 + host}'
              for n in numbers]
    return lines


def host_script(host):
    """The shared groups' items, each group's in a different order and cut
    in two runs placed apart; the host's own groups; all shuffled."""
    rng = random.Random(host)
    chunks = []
    for g in range(SHARED_GROUPS):
        numbers = list(range(1, ITEMS_PER_GROUP + 1))
        rng.shuffle(numbers)
        cut = rng.randrange(1, ITEMS_PER_GROUP)
        chunks.append(group_lines(f"S{g:05d}", host, numbers[:cut]))
        chunks.append(group_lines(f"S{g:05d}", host, numbers[cut:]))
    for g in range(OWN_GROUPS):
        chunks.append(group_lines(f"H{host}G{g:04d}", host,
                                  range(1, ITEMS_PER_GROUP + 1)))
    rng.shuffle(chunks)
    return "\n".join(line for chunk in chunks for line in chunk) + "\n"


# A store that already holds some of the shared groups.
EARLIER = "".join(f'ADD_GROUP "S{g:05d}","Group S{g:05d} (host 0)"\n'
                  f'ADD_ITEM 1,"Item 1 of S{g:05d} (host 0)",5,0\n'
                  for g in range(0, SHARED_GROUPS, 7))


class ConcurrentHostsTest(host.StoreTestCase):

    def setUp(self):
        super().setUp()
        self.scripts = {h: self.write(f"host-{h}.upd", host_script(h))
                        for h in range(1, HOSTS + 1)}

    def test_hosts_creating_the_store_together(self):
        self.check_hosts_at_once(earlier=None)

    def test_hosts_adding_to_an_existing_store(self):
        earlier = self.store("earlier.db")
        self.apply(earlier, self.write("earlier.upd", EARLIER))
        self.check_hosts_at_once(earlier)

    def check_hosts_at_once(self, earlier):
        store = (self.copy_store(earlier, "shared.db") if earlier
                 else self.store("shared.db"))
        processes = [host.start(["--store", store, "--quiet", script])
                     for script in self.scripts.values()]
        for process in processes:
            out, err = process.communicate(timeout=300)
            process.stderr = err
            self.assert_ended_cleanly(process, (0,))
        self.assert_sound(store)

        groups = self.contents(store)
        codes = [g["code"] for g in groups]
        self.assertEqual(len(codes), len(set(codes)), "a code stored twice")
        for g in groups:
            numbers = [i["number"] for i in g["items"]]
            self.assertEqual(len(numbers), len(set(numbers)),
                             f"an item of {g['code']} stored twice")

        order = commit_order(groups)
        self.assertEqual(sorted(order), sorted(self.scripts),
                         "a host's own groups are missing")
        one_by_one = (self.copy_store(earlier, "one-by-one.db") if earlier
                      else self.store("one-by-one.db"))
        for h in order:
            self.apply(one_by_one, self.scripts[h])
        self.assertEqual(self.dump(store), self.dump(one_by_one))


def commit_order(groups):
    """The hosts in the order their sessions added groups: groups are listed
    in the order they were added, and each host adds groups of its own."""
    order = []
    for g in groups:
        h = int(TAG.search(g["text"]).group(1))
        if h != 0 and h not in order:
            order.append(h)
    return order


if __name__ == "__main__":
    unittest.main()
