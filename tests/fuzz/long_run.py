#!/usr/bin/env python3
"""The long run of one libFuzzer target: FUZZER in libFuzzer's fork mode on its share of the
machine's cores for a time budget, starting from the committed corpus and the seeds, then what it
found merged into the committed corpus, minimised: of the inputs up to 64 KiB (the longer shapes
are the seeds that the tests write), only those that reach code the corpus does not, the shortest
of those that reach the same. Ends with the run's figures.

  long_run.py FUZZER --seconds S --share N --committed DIR --work DIR [--seeds DIR ...]
              [--artifacts PREFIX] -- [libFuzzer options...]

--share N: the targets that run side by side, which divide the cores between them (each gets at
least one worker). --work: the folder of what this run finds (kept between runs). The options
after -- go to the run and to the merge (the length limit, the dictionary, the timeout).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

LONGEST_COMMITTED = 64 * 1024
# The last line of libFuzzer's statistics. In fork mode its exec/s is the rate of the latest job
# alone; the run's own rate is its inputs over the time it gives.
STATS = re.compile(r"#(\d+).*?cov: (\d+) ft: (\d+) corp: (\d+).*?exec/s:? (\d+)(?:.*? time: (\d+)s)?")


def corpus_size(folder):
    return sum(1 for entry in os.scandir(folder) if entry.is_file()) if os.path.isdir(folder) else 0


def run(command):
    """Runs a command, echoing its output, and gives its exit code and the last stats line."""
    print("+ " + " ".join(command), flush=True)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    last = None
    for raw in process.stdout:
        line = raw.decode("utf-8", "replace")
        sys.stdout.write(line)
        match = STATS.search(line)
        if match:
            last = match
    sys.stdout.flush()
    return process.wait(), last


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("fuzzer")
    parser.add_argument("--seconds", type=int, required=True)
    parser.add_argument("--share", type=int, default=1)
    parser.add_argument("--committed", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--seeds", action="append", default=[])
    parser.add_argument("--artifacts", default="")
    ours, options = sys.argv[1:], []
    if "--" in ours:
        options = ours[ours.index("--") + 1:]
        ours = ours[:ours.index("--")]
    arguments = parser.parse_args(ours)

    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    workers = max(1, cores // max(1, arguments.share))
    os.makedirs(arguments.work, exist_ok=True)
    name = os.path.basename(arguments.fuzzer)
    before = corpus_size(arguments.committed)

    command = [arguments.fuzzer, "-fork=%d" % workers, "-max_total_time=%d" % arguments.seconds, "-print_final_stats=1"]
    if arguments.artifacts:
        command.append("-artifact_prefix=" + arguments.artifacts)
    status, stats = run(command + options + [arguments.work, arguments.committed] + arguments.seeds)
    if status != 0:
        print("%s: the long run stopped with exit code %d (a finding: see above, and the artifacts)" % (name, status))
        return status

    # Counted by the code reached, not by how often (-use_counters=0), so that what goes into the
    # repository is what reaches something new.
    with tempfile.TemporaryDirectory() as candidates:
        for entry in os.scandir(arguments.work):
            if entry.is_file() and entry.stat().st_size <= LONGEST_COMMITTED:
                shutil.copy(entry.path, candidates)
        merge_status, _ = run([arguments.fuzzer, "-merge=1", "-use_counters=0"] + options + [arguments.committed, candidates])
    after = corpus_size(arguments.committed)

    print()
    print("=== long run of %s: %d workers (of %d cores, shared by %d targets), %d s" % (name, workers, cores, arguments.share, arguments.seconds))
    if stats:
        inputs, cov, ft, corpus = (int(stats.group(i)) for i in range(1, 5))
        seconds = int(stats.group(6)) if stats.group(6) else arguments.seconds
        per_second = inputs / max(1, seconds)
        print("  inputs %d in %d s, %.0f a second (%.0f a second a worker), cov %d, ft %d, corpus of the run %d"
              % (inputs, seconds, per_second, per_second / workers, cov, ft, corpus))
    print("  committed corpus %s: %d files before, %d after the merge" % (arguments.committed, before, after))
    return merge_status


if __name__ == "__main__":
    sys.exit(main())
