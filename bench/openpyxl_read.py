#!/usr/bin/python3
"""Times the workbook import against python3-openpyxl on the same 10,000-row
file, in one run, as medians of CPU time. Usage: bench/openpyxl_read.py BUILD/bin/packs_bench"""
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import openpyxl
import xlsxwriter


def make_workbook(path, rows=10_000):
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet()
    date_fmt = wb.add_format({"num_format": "yyyy-mm-dd"})
    ws.write_row(0, 0, ["Question", "Answer", "Hint 1", "Hint 2"])
    for r in range(1, rows + 1):
        ws.write(r, 0, f"Question number {r} about something?")
        if r % 2:
            ws.write_datetime(r, 1, datetime.datetime(1969, 7, 20) + datetime.timedelta(days=r), date_fmt)
        else:
            ws.write_number(r, 1, r * 3.25)
        ws.write(r, 2, f"First clue {r}")
        ws.write(r, 3, f"Second clue {r}")
    wb.close()


def openpyxl_import(path):
    ws = openpyxl.load_workbook(path, data_only=True).active
    return [[ws.cell(row=r, column=c).value for c in range(1, 5)] for r in range(2, ws.max_row + 1)]


def main():
    bench = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "bench_10k.xlsx")
        make_workbook(path)
        times = []
        for _ in range(5):
            start = time.process_time()
            openpyxl_import(path)
            times.append((time.process_time() - start) * 1000)
        out = subprocess.run([bench, "--benchmark_filter=Workbook", "--benchmark_repetitions=5",
                              "--benchmark_format=json"], env={**os.environ, "TRIVORA_BENCH_XLSX": path},
                             check=True, capture_output=True, text=True).stdout
        ours = [b["cpu_time"] for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"][0]
        theirs = statistics.median(times)
        print(f"openpyxl median {theirs:.1f} ms CPU, ours median {ours:.1f} ms CPU, ratio {theirs / ours:.1f}x")


if __name__ == "__main__":
    main()
