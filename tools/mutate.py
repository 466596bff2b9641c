#!/usr/bin/env python3
"""Plants faults in the program's lines a change touched and says which ones no test noticed.

    python3 tools/mutate.py [--base REV] [--max N] [--budget SECONDS] [--build DIR] [--seed N]

Each mutant is one small change to one changed line of a *.cpp under data/, display/, browse/ or app/
(a comparison flipped or loosened, && and || swapped, a condition negated, a constant moved by one,
a statement or an early return removed, a boolean argument flipped). For each: the tree is built
incrementally; a mutant that does not compile is dropped; then the suites labelled for the file's
folder run first and, if they all pass, every suite. A mutant that passes everything survived: a test
is missing, or the mutant behaves as the code does (say so in the closing note).

The source file is always put back, also on Ctrl+C. Run it on a clean work tree.
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM_FOLDERS = ("data/", "display/", "browse/", "app/")
# Which CTest labels to run first for a file, by its folder; the most specific folder wins.
FIRST_LABELS = [
    ("app/widgets/", "widgets"),
    ("app/", "app"),
    ("display/", "display"),
    ("browse/", "data"),
    ("data/", "data"),
]


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, check=True, capture_output=True, text=True).stdout


def default_base():
    """The commit main stood on when this checkout was made: the last landed main."""
    try:
        entries = git("reflog", "--format=%H", "refs/heads/main").split()
        if entries:
            return entries[-1]
    except subprocess.CalledProcessError:
        pass
    return "HEAD~1"


def changed_lines(base):
    """{path: sorted line numbers} of the program's .cpp lines added or changed since base."""
    diff = git("diff", "-U0", "--no-color", base, "--", *[f + "*.cpp" for f in PROGRAM_FOLDERS])
    lines, path = {}, None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            name = row[4:]
            path = name[2:] if name.startswith("b/") else None
        elif row.startswith("@@") and path:
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", row)
            start, count = int(m.group(1)), int(m.group(2) or "1")
            lines.setdefault(path, set()).update(range(start, start + count))
    return {p: sorted(n) for p, n in lines.items() if n}


@dataclass
class Mutant:
    path: str
    line: int  # 1-based
    before: str
    after: str
    kind: str


def code_part(line):
    """The line with string and character literals blanked and any // comment cut, same length."""
    out, i, quote = [], 0, None
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)


OPERATORS = [
    # (pattern in the code part, replacement, kind)
    (r"(?<![=!<>])==(?!=)", "!=", "== to !="),
    (r"!=", "==", "!= to =="),
    (r"(?<![<>=-])<=(?!=)", "<", "<= to <"),
    (r"(?<![<>=-])>=(?!=)", ">", ">= to >"),
    (r"(?<=\s)<(?=\s)", "<=", "< to <="),
    (r"(?<=\s)>(?=\s)", ">=", "> to >="),
    (r"&&", "||", "&& to ||"),
    (r"\|\|", "&&", "|| to &&"),
    (r"\btrue\b", "false", "true to false"),
    (r"\bfalse\b", "true", "false to true"),
]


def mutants_of_line(path, number, text):
    code = code_part(text)
    stripped = code.strip()
    if not stripped or stripped.startswith(("#", "*", "/*")) or "static_assert" in code:
        return []
    found = []
    for pattern, replacement, kind in OPERATORS:
        for m in re.finditer(pattern, code):
            found.append(Mutant(path, number, text, text[: m.start()] + replacement + text[m.end():], kind))
    for m in re.finditer(r"(?<![\w.])(\d+)(?![\w.'])", code):
        if len(m.group(1)) > 1 and m.group(1).startswith("0"):
            continue  # octal: moving it by one in decimal would be another kind of change
        value = int(m.group(1))
        for moved in {value + 1, max(value - 1, 0)} - {value}:
            found.append(Mutant(path, number, text, text[: m.start()] + str(moved) + text[m.end():],
                                "constant %d to %d" % (value, moved)))
    m = re.search(r"\b(if|while)\s*\(", code)
    if m:
        # The condition is the parenthesised text that closes on this line.
        depth, start = 0, m.end() - 1
        for i in range(start, len(code)):
            depth += code[i] == "("
            depth -= code[i] == ")"
            if depth == 0:
                found.append(Mutant(path, number, text,
                                    text[: start + 1] + "!(" + text[start + 1: i] + ")" + text[i:],
                                    "condition negated"))
                break
    # A whole statement on one line: a return, or a call or assignment, not a declaration.
    declaration = re.match(r"(const\s+|static\s+|auto\b|[\w:]+(<[^;]*>)?[\s*&]+\w+\s*[=({;])", stripped)
    statement = re.match(r"(return\b|emit\b|[\w:]+(\.|->|\(|\s*=[^=]|\s*[-+|&]=|\+\+|--))", stripped)
    if stripped.endswith(";") and statement and (stripped.startswith(("return", "emit ")) or not declaration):
        indent = text[: len(text) - len(text.lstrip())]
        found.append(Mutant(path, number, text, indent + ";\n",
                            "return removed" if stripped.startswith("return") else "statement removed"))
    return found


def spread(mutants, most, rng):
    """At most `most` mutants, taken round-robin over the files so that each gets its share."""
    by_file = {}
    for m in mutants:
        by_file.setdefault(m.path, []).append(m)
    for group in by_file.values():
        rng.shuffle(group)
    # The files in an order of the seed's, so that a run of fewer mutants than files does not always
    # take the same first few.
    chosen, files = [], sorted(by_file)
    rng.shuffle(files)
    while len(chosen) < most and any(by_file[f] for f in files):
        for f in files:
            if by_file[f] and len(chosen) < most:
                chosen.append(by_file[f].pop())
    return chosen


def first_label(path):
    for folder, label in FIRST_LABELS:
        if path.startswith(folder):
            return label
    return None


def run(cmd, timeout, env=None):
    try:
        done = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True, timeout=timeout, env=env)
        return done.returncode == 0, done.stdout + done.stderr
    except subprocess.TimeoutExpired:
        return False, "timed out"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--base", default=None, help="the change is everything since REV (default: last landed main)")
    parser.add_argument("--max", type=int, default=12, help="mutants at most (default 12)")
    parser.add_argument("--budget", type=float, default=3600, help="seconds at most for the whole run (default 3600)")
    parser.add_argument("--build", default="build-mutate", help="the build tree (default build-mutate)")
    parser.add_argument("--seed", type=int, default=1, help="which mutants are chosen (default 1)")
    parser.add_argument("--list", action="store_true", help="only list the mutants that would run")
    args = parser.parse_args()
    # The database suites want the throw-away PostgreSQL server: start one around this run, as the
    # test command does, unless one is named already.
    if "ORVANE_TEST_PG_PORT" not in os.environ and not args.list:
        script = 'source tools/test-postgres.sh >/dev/null && python3 "$@"'
        return subprocess.run(["bash", "-c", script, "mutate", os.path.abspath(__file__), *sys.argv[1:]],
                              cwd=ROOT).returncode

    if git("status", "--porcelain", "--untracked-files=no").strip() and not args.list:
        sys.exit("mutate.py: the work tree has uncommitted changes; commit or stash them first")
    base = args.base or default_base()
    lines = changed_lines(base)
    candidates = []
    for path, numbers in lines.items():
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            text = f.readlines()
        for n in numbers:
            if n <= len(text):
                candidates.extend(mutants_of_line(path, n, text[n - 1]))
    chosen = spread(candidates, args.max, random.Random(args.seed))
    print("mutate: %d changed lines in %d files since %s; %d possible mutants, %d chosen"
          % (sum(map(len, lines.values())), len(lines), base[:12], len(candidates), len(chosen)), flush=True)
    if args.list or not chosen:
        for m in chosen:
            print("  %s:%d  %s\n      %s" % (m.path, m.line, m.kind, m.after.strip()))
        return 0

    build = os.path.join(ROOT, args.build) if not os.path.isabs(args.build) else args.build
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    jobs = str(os.cpu_count() or 2)
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True,
                   capture_output=True)
    ok, out = run(["cmake", "--build", build, "-j", jobs], None)
    if not ok:
        sys.exit("mutate.py: the unchanged tree does not build:\n" + out[-3000:])

    started = time.monotonic()
    results = {"killed": [], "survived": [], "did not build": [], "not run": []}
    current = {"path": None, "text": None}

    def put_back():
        if current["path"]:
            with open(current["path"], "w", encoding="utf-8") as f:
                f.write(current["text"])
            current["path"] = None

    def interrupted(signum, frame):
        put_back()
        sys.exit("mutate.py: interrupted; the source is as it was")

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    try:
        for i, m in enumerate(chosen, 1):
            left = args.budget - (time.monotonic() - started)
            if left <= 0:
                results["not run"].append(m)
                continue
            full = os.path.join(ROOT, m.path)
            with open(full, encoding="utf-8") as f:
                original = f.read()
            rows = original.splitlines(keepends=True)
            rows[m.line - 1] = m.after if m.after.endswith("\n") else m.after + "\n"
            current.update(path=full, text=original)
            with open(full, "w", encoding="utf-8") as f:
                f.write("".join(rows))
            print("[%d/%d] %s:%d %s" % (i, len(chosen), m.path, m.line, m.kind), end=" ... ", flush=True)
            built, _ = run(["cmake", "--build", build, "-j", jobs], left)
            if not built:
                outcome = "did not build"
            else:
                outcome = "survived"
                label = first_label(m.path)
                steps = ([["-L", "^%s$" % label]] if label else []) + [[]]
                for extra in steps:
                    passed, _ = run(["ctest", "--test-dir", build, "--stop-on-failure", "-j", jobs, *extra],
                                    max(left - (time.monotonic() - started), 60), env)
                    if not passed:
                        outcome = "killed"
                        break
            put_back()
            results[outcome].append(m)
            print(outcome, flush=True)
    finally:
        put_back()
        # Leave the build tree as the unchanged sources make it.
        run(["cmake", "--build", build, "-j", jobs], None)

    print("\nmutate: %d killed, %d survived, %d did not build, %d not run (budget) in %.0f s"
          % (len(results["killed"]), len(results["survived"]), len(results["did not build"]),
             len(results["not run"]), time.monotonic() - started))
    for m in results["survived"]:
        print("SURVIVED %s:%d  %s\n    was: %s\n    now: %s" % (m.path, m.line, m.kind, m.before.strip(),
                                                                m.after.strip()))
    return 1 if results["survived"] else 0


if __name__ == "__main__":
    sys.exit(main())
