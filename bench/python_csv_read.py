#!/usr/bin/python3
"""Times the 100,000-row CSV import against Python's csv module reading the
same file under the import's rules (strict UTF-8 with an optional mark, the
heading skipped, records of two fields or more, the first four trimmed), in
one run. Figures are medians of CPU time.
Usage: bench/python_csv_read.py BUILD/bin/packs_bench"""
import csv
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

# The characters the import trims (is_show_space).
SHOW_SPACES = "".join(map(chr, [*range(0x09, 0x0E), *range(0x1C, 0x21), *range(0x2000, 0x200B),
                                0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000]))


def write_csv(path, rows=100_000):
    # The same file packs_bench writes.
    with open(path, "wb") as f:
        f.write(b"Question,Answer,Hint 1,Hint 2\r\n")
        for r in range(1, rows + 1):
            f.write(f'"Question {r}, with a comma?",  Answer {r}  ,First clue,"Second ""clue"""\r\n'.encode())


def python_import(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8-sig", errors="strict")
    records = csv.reader(io.StringIO(text, newline=""))
    next(records, None)
    pack = []
    for fields in records:
        if len(fields) < 2:
            continue
        kept = [field.strip(SHOW_SPACES) for field in fields[:4]]
        kept += [""] * (4 - len(kept))
        pack.append(tuple(kept))
    return pack


def median_cpu_ms(run, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.process_time()
        run()
        times.append((time.process_time() - start) * 1000)
    return statistics.median(times)


def ours_cpu_ms(bench, benchmark, env):
    out = subprocess.run([bench, f"--benchmark_filter={benchmark}$", "--benchmark_repetitions=5",
                          "--benchmark_format=json"], env={**os.environ, **env},
                         check=True, capture_output=True, text=True).stdout
    return [b["cpu_time"] for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"][0]


def main():
    bench = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench.csv")
        write_csv(path)
        assert len(python_import(path)) == 100_000
        theirs = median_cpu_ms(lambda: python_import(path), 5)
        ours = ours_cpu_ms(bench, "BM_ImportCsv100k", {"TRIVORA_BENCH_CSV": path})
        print(f"csv module median {theirs:.1f} ms CPU, ours median {ours:.1f} ms CPU, ratio {theirs / ours:.1f}x")


if __name__ == "__main__":
    main()
