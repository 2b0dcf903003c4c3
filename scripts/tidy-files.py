#!/usr/bin/env python3
"""Runs clang-tidy over the files named on standard input (one a line), a few
at once, and prints what it says. scripts/tidy.sh reads the findings out of
that output.

A file that clang-tidy passed without a finding is not checked again while
nothing it is checked with has changed. Its stamp, an empty file in
${TRIVORA_TIDY_CACHE:-~/.cache/trivora-tidy}, is named by a hash of:
  - the clang-tidy binary's version, .clang-tidy and this script;
  - the file's compile commands, with the clone's folder taken out, so every
    clone shares the stamps;
  - the path (inside the clone, or as it is outside it) and the content of
    every file the compiler reads for it (its -M list: the project's headers,
    the generated ones and the system's).
A file with findings gets no stamp, so it is checked every run until it is
clean.

  scripts/tidy-files.py BUILD_DIR CLANG_TIDY JOBS < files
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import threading

# What scripts/tidy.sh counts as a finding.
FINDING = re.compile(r"^[^ ].*:[0-9]+:[0-9]+: (warning|error):", re.MULTILINE)
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def without_clone(text):
    return text.replace(REPO + "/", "@/").replace(REPO, "@")


class Hasher:
    """Content hashes of the files the compiler reads, each read once."""

    def __init__(self):
        self.known = {}
        self.lock = threading.Lock()

    def of(self, path):
        with self.lock:
            if path in self.known:
                return self.known[path]
        try:
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            digest = "missing"
        with self.lock:
            self.known[path] = digest
        return digest


def dependency_command(entry):
    """The compile command, made to list the files it reads (-M) instead."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD"):
            continue
        out.append(arg)
    return out + ["-M", "-MF", "-"]


def dependencies(entry):
    result = subprocess.run(dependency_command(entry), cwd=entry["directory"], capture_output=True,
                            text=True, check=False)
    if result.returncode != 0:
        return None
    text = result.stdout.replace("\\\n", " ")
    deps = text.split(":", 1)[1].split() if ":" in text else []
    return sorted({os.path.normpath(os.path.join(entry["directory"], d)) for d in deps})


def stamp_name(common, entries, hasher):
    h = hashlib.sha256(common.encode())
    for entry in entries:
        h.update(without_clone(entry.get("command") or " ".join(entry["arguments"])).encode())
        h.update(b"\0")
        deps = dependencies(entry)
        if deps is None:
            return None
        # In the order of the clone-free names: sorted by their full paths,
        # the system's headers fall before one clone's files and after
        # another's.
        for dep in sorted(deps, key=without_clone):
            h.update(f"{without_clone(dep)}\0{hasher.of(dep)}\n".encode())
    return h.hexdigest()


def main():
    build, clang_tidy, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    files = [os.path.abspath(line.strip()) for line in sys.stdin if line.strip()]
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        by_file = {}
        for entry in json.load(f):
            by_file.setdefault(os.path.normpath(os.path.join(entry["directory"], entry["file"])),
                               []).append(entry)
    cache = os.environ.get("TRIVORA_TIDY_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "trivora-tidy")
    os.makedirs(cache, exist_ok=True)

    version = subprocess.run([clang_tidy, "--version"], capture_output=True, text=True,
                             check=True).stdout
    common = version
    for path in (os.path.join(REPO, ".clang-tidy"), os.path.abspath(__file__)):
        with open(path, "rb") as f:
            common += hashlib.sha256(f.read()).hexdigest() + "\n"
    hasher = Hasher()
    printing = threading.Lock()
    counts = {"checked": 0, "passed before": 0}

    def one(path):
        entries = by_file.get(path, [])
        stamp = stamp_name(common, entries, hasher) if entries else None
        if stamp and os.path.exists(os.path.join(cache, stamp)):
            with printing:
                counts["passed before"] += 1
            return
        result = subprocess.run([clang_tidy, "-p", build, "--quiet", "--use-color=false", path],
                                capture_output=True, text=True, check=False)
        findings = FINDING.search(result.stdout) is not None
        failed = result.returncode != 0 or "error:" in result.stdout
        with printing:
            counts["checked"] += 1
            sys.stdout.write(result.stdout)
            if failed and not findings:
                # clang-tidy stopped without naming a place (an argument it
                # does not know, say): report that as a finding of the file.
                said = [line for line in (result.stdout + result.stderr).splitlines()
                        if "error" in line] or [f"exit status {result.returncode}"]
                sys.stdout.write(f"{path}:1:1: error: clang-tidy failed: {said[0].strip()}\n")
            sys.stdout.flush()
        clean = not findings and not failed
        if clean and stamp:
            open(os.path.join(cache, stamp), "wb").close()

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        list(pool.map(one, files))
    print(f"clang-tidy: {counts['checked']} files checked, {counts['passed before']} passed before "
          "with the same inputs", file=sys.stderr)


if __name__ == "__main__":
    main()
