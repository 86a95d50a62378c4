"""Finds and reads the tables' source document (standard library only).

The document is found by its content: the Markdown file below the search
directory whose text holds the heading of the generator table's section.
"""
import os
import sys

MARKER = "Space-group table module and generator table"
NOT_FOUND = 77  # exit code that the test reports as skipped


def find_source(search_dir):
    """Path of the source document below search_dir, or None."""
    for root, _dirs, files in os.walk(search_dir):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            path = os.path.join(root, name)
            try:
                with open(path, encoding="utf-8") as f:
                    for line in f:
                        if line.startswith("# ") and MARKER in line:
                            return path
            except OSError:
                continue
    return None


def read_source(search_dir):
    """The source document's text; exits with NOT_FOUND when there is none."""
    path = find_source(search_dir)
    if path is None:
        print(f"source document of the space-group tables not found below {search_dir}",
              file=sys.stderr)
        sys.exit(NOT_FOUND)
    with open(path, encoding="utf-8") as f:
        return f.read()


def section(text, title):
    """The text of the top-level section whose heading holds title."""
    lines = text.split("\n")
    start = None
    for i, line in enumerate(lines):
        if line.startswith("# "):
            if start is not None:
                return "\n".join(lines[start:i])
            if title in line:
                start = i
    if start is None:
        raise SystemExit(f"section not found: {title}")
    return "\n".join(lines[start:])


def write_or_check(path, content, check):
    """Writes content to path, or with check compares it; returns True when equal/written."""
    if check:
        try:
            with open(path, encoding="utf-8") as f:
                old = f.read()
        except OSError:
            old = None
        if old != content:
            print(f"{path} differs from what the generator writes", file=sys.stderr)
            return False
        return True
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)
    return True
