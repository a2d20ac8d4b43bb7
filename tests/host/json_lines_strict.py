#!/usr/bin/python3
"""A strict reader of flashfs's JSON, written apart from flashfs's writer.

  json_lines_strict.py lines     JSON Lines on standard input: each line one
                                 object; prints "PATH<TAB>SHA256<TAB>REST" a
                                 line, SHA256 "-" when the line has none, REST
                                 the other members as canonical JSON
  json_lines_strict.py document  one JSON value on standard input; prints it
                                 as canonical JSON

Refused, with a message on standard error and exit 1: anything not ASCII, a
duplicate key, NaN or Infinity, a line that is not an object, a missing
final newline, an empty line, a line whose first member is not "path" or
whose members are spread over several lines.
"""
import json
import sys


def refuse(message):
    sys.stderr.write("json_lines_strict: " + message + "\n")
    sys.exit(1)


def unique_pairs(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        refuse("duplicate key in " + repr(keys))
    return dict(pairs)


def no_constant(name):
    refuse("not JSON: " + name)


def strict(text):
    try:
        return json.loads(text, object_pairs_hook=unique_pairs, parse_constant=no_constant)
    except ValueError as e:
        refuse(str(e) + " in " + repr(text[:200]))


def canonical(value):
    return json.dumps(value, sort_keys=True, ensure_ascii=True, allow_nan=False)


def main():
    data = sys.stdin.buffer.read()
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError as e:
        refuse("not ASCII: " + str(e))
    if sys.argv[1:] == ["document"]:
        print(canonical(strict(text)))
        return
    if sys.argv[1:] != ["lines"]:
        refuse("usage: json_lines_strict.py lines|document")
    if not text.endswith("\n"):
        refuse("the last line has no newline")
    for line in text[:-1].split("\n"):
        if line.strip() == "":
            refuse("an empty line")
        value = strict(line)
        if not isinstance(value, dict):
            refuse("a line that is no object: " + line[:200])
        keys = list(value)
        if not keys or keys[0] != "path":
            refuse("the first member is not path: " + repr(keys[:3]))
        if "sha256" in value and keys[1] != "sha256":
            refuse("sha256 does not follow path: " + repr(keys[:3]))
        path = value.pop("path")
        digest = value.pop("sha256", "-")
        if not isinstance(path, str) or not isinstance(digest, str):
            refuse("path or sha256 is no string: " + line[:200])
        print(path, digest, canonical(value), sep="\t")


main()
