#!/usr/bin/python3
"""The automation client that README.md shows, run as a user runs it, on the session bus the test runs in
(whose bus starts Trelvik of the build tree on the first call): it must print the impedance it got.

usage: readme_client_test.py README.md
"""
import re
import subprocess
import sys

START = "/usr/bin/python3 - <<'PY'"
END = "PY"


def example(readme):
    lines = open(readme, encoding="utf-8").read().splitlines()
    for i, line in enumerate(lines):
        if line.strip() == START:
            indent = line[: len(line) - len(line.lstrip())]
            body = []
            for text in lines[i + 1:]:
                if text.strip() == END:
                    return "\n".join(t[len(indent):] for t in body) + "\n"
                body.append(text)
    sys.exit("README.md shows no automation client (%s ... %s)" % (START, END))


def main():
    client = example(sys.argv[1])
    run = subprocess.run(["/usr/bin/python3", "-"], input=client, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        sys.exit("the README's client failed (exit %d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
    got = re.fullmatch(r"Zo = (\d+\.\d\d) ohm\n", run.stdout)
    if not got or float(got.group(1)) <= 0.0:
        sys.exit("the README's client printed no impedance:\n%s%s" % (run.stdout, run.stderr))
    print(run.stdout, end="")


if __name__ == "__main__":
    main()
