#!/usr/bin/env python3
"""Benchmarks the engine's disk findings against peer tools.

Builds a deterministic synthetic tree (about 100,000 files in 4,000 folders,
some large sparse files, a few hundred duplicate groups of 1-4 MiB with
same-size near-copies), then times side by side with hyperfine:

  lens         against  du -s, gdu -n, ncdu -o /dev/null
               on the synthetic tree and on a tree of many small folders
               (/usr unless --small-tree says otherwise), each with a warm
               cache and a cold one (page cache, dentries and inodes dropped
               before every run: root only; without it the cold rows are
               left out and the report says so)
  large-files  against  find -size
  duplicates   against  jdupes -r, rdfind -dryrun true, fdupes -r

and prints each mean and median wall time, the ratio to the engine's, each
peak RSS, the machine's load, and the engine's lens time over the fastest
peer's. Beside the space map it times bare_walk.cpp (built here with c++):
the least a walk that sizes a tree must do, with no tree and no report, so
its time over the fastest peer's is as low as any space map's can go. Not run by CI. The peer tools come from Debian's packages; missing
ones are installed with apt-get (for benchmarking only).

Usage: bench/bench.py [--tree DIR] [--small-tree DIR] [--engine PATH] [--runs N]
                      [--cold-runs N] [--only lens] [--rebuild]
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
TOOLS = {"hyperfine": "hyperfine", "gdu": "gdu", "ncdu": "ncdu", "jdupes": "jdupes",
         "rdfind": "rdfind", "fdupes": "fdupes", "/usr/bin/time": "time"}
TREE_VERSION = "1"
MIB = 1024 * 1024


def ensure_tools():
    missing = sorted({pkg for tool, pkg in TOOLS.items() if shutil.which(tool) is None})
    if not missing:
        return
    apt = ["apt-get", "install", "-y", "--no-install-recommends"] + missing
    if os.geteuid() != 0:
        apt = ["sudo"] + apt
    print("installing", " ".join(missing), flush=True)
    subprocess.run(apt, check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build_tree(root):
    """Writes the tree; the same seed gives the same bytes every time."""
    rng = random.Random(20240611)
    block = rng.randbytes(1 << 20)
    os.makedirs(root)
    folders = []
    for t in range(40):
        for s in range(100):
            d = os.path.join(root, f"t{t:02d}", f"s{s:03d}")
            os.makedirs(d)
            folders.append(d)
    # 25 small files per folder: 100,000 files, mostly a few KiB.
    for d in folders:
        for f in range(25):
            r = rng.random()
            size = rng.randint(0, 4096) if r < 0.80 else rng.randint(4096, 32768) if r < 0.99 \
                else rng.randint(32768, 512 * 1024)
            off = rng.randint(0, len(block) - size)
            with open(os.path.join(d, f"f{f:02d}.dat"), "wb") as out:
                out.write(block[off:off + size])
    # Large files (sparse: long, but few blocks).
    for i in range(12):
        p = os.path.join(rng.choice(folders), f"large{i:02d}.iso")
        with open(p, "wb") as out:
            out.truncate(rng.randint(60, 500) * 1000 * 1000)
    # Duplicate groups of 1-4 MiB: 2-3 copies, often a same-size near-copy
    # that differs in the middle (only the whole-file pass tells it apart) or
    # at the start (the partial pass does).
    for g in range(200):
        size = rng.randint(MIB, 4 * MIB)
        data = rng.randbytes(size)
        for c in range(rng.choice((2, 2, 3))):
            with open(os.path.join(rng.choice(folders), f"dup{g:03d}-{c}.bin"), "wb") as out:
                out.write(data)
        kind = rng.random()
        if kind < 0.75:
            changed = bytearray(data)
            at = size // 2 if kind < 0.5 else 10
            changed[at] ^= 0xFF
            with open(os.path.join(rng.choice(folders), f"near{g:03d}.bin"), "wb") as out:
                out.write(changed)
    with open(os.path.join(root, ".tree-version"), "w") as out:
        out.write(TREE_VERSION)


def tree_ready(root):
    try:
        with open(os.path.join(root, ".tree-version")) as f:
            return f.read() == TREE_VERSION
    except OSError:
        return False


def peak_rss_kib(cmd):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", cmd + " >/dev/null 2>&1"],
                       capture_output=True, text=True)
    return int(r.stderr.strip().splitlines()[-1])


DROP_CACHES = "/proc/sys/vm/drop_caches"


def can_drop_caches():
    try:
        with open(DROP_CACHES, "w") as f:
            f.write("3")
        return True
    except OSError:
        return False


def build_bare_walk():
    """Builds bench/bare_walk.cpp; its path, or None without a compiler."""
    out = os.path.join(tempfile.gettempdir(), "sorvel-bench-bare-walk")
    try:
        subprocess.run(["c++", "-O2", "-std=c++20", "-pthread", "-o", out, os.path.join(HERE, "bare_walk.cpp")],
                       check=True)
    except (OSError, subprocess.CalledProcessError):
        print("bare walk left out: it did not build")
        return None
    return out


def bare_threads(cache):
    """The bare walk's threads: one per processor on a warm cache, where
    more only queue for the processors, and as many as the engine's walk
    pool on a cold one, where most of them wait for the disk."""
    cpus = len(os.sched_getaffinity(0))
    return cpus if cache == "warm" else min(max(cpus, 4), 8) * 4


def compare(title, ours, peers, runs, cold=False, yardsticks=()):
    commands = [ours] + peers + list(yardsticks)
    if cold:
        # sync first, so that dropping frees every clean page.
        setup = ["--prepare", f"sh -c 'sync; echo 3 > {DROP_CACHES}'"]
    else:
        setup = ["--warmup", "2"]
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(["hyperfine", "--style", "basic", "--runs", str(runs), "-N", "--export-json", out.name]
                       + setup + commands, check=True, stdout=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    base = results[0]["median"]
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"\n== {title} (load average after: {load})")
    # Processor time (user + system, mean) beside wall time: on a busy
    # machine wall time also measures how many threads a tool runs.
    print(f"{'command':64} {'median s':>8} {'mean s':>8} {'± s':>7} {'cpu s':>7} {'vs engine':>10} {'peak RSS':>10}")
    for r in results:
        rss = "" if cold else f"{peak_rss_kib(r['command']) / 1024:8.1f}MiB"
        print(f"{r['command'][:64]:64} {r['median']:8.3f} {r['mean']:8.3f} {r['stddev'] or 0:7.3f} "
              f"{r['user'] + r['system']:7.3f} {r['median'] / base:9.2f}x {rss:>10}")
    fastest = min(results[1:1 + len(peers)], key=lambda r: r["median"])
    print(f"engine / fastest peer ({fastest['command'].split()[0]}): {base / fastest['median']:.2f}")
    for r in results[1 + len(peers):]:
        print(f"{os.path.basename(r['command'].split()[0])} / fastest peer: {r['median'] / fastest['median']:.2f}")
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tree", default="/tmp/sorvel-bench-tree")
    ap.add_argument("--engine", default=os.path.join(REPO, "build/release/bin/sorvel-engine"))
    ap.add_argument("--small-tree", default="/usr", help="a tree of many small folders, walked as it is")
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--cold-runs", type=int, default=5)
    ap.add_argument("--only", choices=["lens"], help="time the space map only")
    ap.add_argument("--rebuild", action="store_true", help="write the tree again")
    args = ap.parse_args()

    ensure_tools()
    if not os.access(args.engine, os.X_OK):
        subprocess.run([os.path.join(REPO, "scripts/build.sh"), "release"], check=True)
    tree = os.path.abspath(args.tree)
    if args.rebuild or not tree_ready(tree):
        shutil.rmtree(tree, ignore_errors=True)
        print("building the tree in", tree, flush=True)
        build_tree(tree)

    cpus = len(os.sched_getaffinity(0))
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"processors: {os.cpu_count()} (this process may use {cpus}); load average: {load}; tree: {tree}")
    cold = can_drop_caches()
    if not cold:
        print(f"cold-cache rows left out: cannot write {DROP_CACHES} (needs root on the host kernel)")
    e = args.engine
    small = os.path.abspath(args.small_tree)
    bare = build_bare_walk()
    for name, root in (("synthetic home", tree), ("many small folders", small)):
        for cache in ("warm", "cold") if cold else ("warm",):
            compare(f"lens (space map), {name} {root}, {cache} cache", f"{e} lens --path {root}",
                    [f"du -s {root}", f"gdu -n -p {root}", f"ncdu -q -o /dev/null {root}"],
                    args.runs if cache == "warm" else args.cold_runs, cold=cache == "cold",
                    yardsticks=[f"{bare} {root} {bare_threads(cache)}"] if bare else [])
    if args.only == "lens":
        return
    compare("large-files (50 MB and up)", f"{e} --home {tree} large-files",
            [f"find {tree} -type f -size +48827k"], args.runs)
    dupes = compare("duplicates (1 MiB and up)", f"{e} duplicates --root {tree} --min-kb 1024",
                    [f"jdupes -r -X size+=:1M {tree}", f"rdfind -dryrun true -minsize 1048576 -outputname /dev/null {tree}",
                     f"fdupes -r -G 1048576 {tree}"], args.runs)
    jd = next(r for r in dupes if r["command"].startswith("jdupes"))
    print(f"\nduplicates / jdupes wall time: {dupes[0]['median'] / jd['median']:.2f} (target at most 0.50)")


if __name__ == "__main__":
    sys.exit(main())
