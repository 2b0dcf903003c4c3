#!/usr/bin/python3
"""Times the library load (200 packs x 500 questions) against Python's json
module loading the same file and checking the same shape, in one run.
Figures are medians of CPU time.
Usage: bench/python_json_load.py BUILD/bin/packs_bench"""
import json
import os
import sys
import tempfile

from python_csv_read import median_cpu_ms, ours_cpu_ms

MEMBERS = {"q", "a", "c1", "c2"}


def write_library(path):
    # The same library packs_bench writes, in the same one-line ASCII form.
    library = {f"Pack {p}.xlsx": [{"q": f"Question {q} of pack {p}, caf\u00e9?", "a": f"Answer {q}",
                                   "c1": "First clue", "c2": "Second clue"} for q in range(500)]
               for p in range(200)}
    with open(path, "w", encoding="ascii") as f:
        f.write(json.dumps(library, ensure_ascii=True, separators=(", ", ": ")))


def python_load(path):
    with open(path, "rb") as f:
        data = json.loads(f.read())
    if not isinstance(data, dict):
        return None
    library = {}
    for name, records in data.items():
        if not isinstance(records, list):
            return None
        pack = []
        for record in records:
            if not isinstance(record, dict) or record.keys() != MEMBERS or \
                    not all(isinstance(v, str) for v in record.values()):
                return None
            pack.append((record["q"], record["a"], record["c1"], record["c2"]))
        library[name] = pack
    return library


def main():
    bench = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "quiz_library.json")
        write_library(path)
        assert len(python_load(path)) == 200
        theirs = median_cpu_ms(lambda: python_load(path), 5)
        ours = ours_cpu_ms(bench, "BM_LoadLibrary200x500", {"TRIVORA_BENCH_LIBRARY": path})
        print(f"json module median {theirs:.1f} ms CPU, ours median {ours:.1f} ms CPU, ratio {theirs / ours:.1f}x")


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    main()
