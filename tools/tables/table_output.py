# Shared by the table generators of tools/tables: finding their sources below
# a search directory, and writing a generated source file (through a
# temporary file renamed over the old one) or, in check mode, comparing it
# with what stands in the repository.
import os
import sys


def emit(output, content, check, summary):
    """Writes or checks output; returns the process exit status."""
    if check:
        try:
            with open(output, encoding="utf-8") as f:
                old = f.read()
        except OSError:
            old = None
        if old != content:
            print(f"{output} differs from what the generator writes", file=sys.stderr)
            return 1
        print(f"{output}: up to date ({summary})")
        return 0
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, output)
    print(f"wrote {output} ({summary})")
    return 0


def find_file(search_dir, pred):
    """The first file below search_dir (directories and names in sorted order)
    for which pred(path, name) holds, or None."""
    for root, dirs, files in os.walk(search_dir):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            if pred(path, name):
                return path
    return None


def find_section(search_dir, heading):
    """Text of the top-level section whose heading line ends with heading, in
    the first .md file below search_dir that has one, or None."""
    for root, dirs, files in os.walk(search_dir):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            try:
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    lines = f.read().split("\n")
            except OSError:
                continue
            for i, line in enumerate(lines):
                if line.startswith("# ") and line.endswith(heading):
                    j = i + 1
                    while j < len(lines) and not lines[j].startswith("# "):
                        j += 1
                    return "\n".join(lines[i:j])
    return None
