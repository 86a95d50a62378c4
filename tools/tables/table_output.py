# Shared by the table generators of tools/tables: write a generated source
# file (through a temporary file renamed over the old one), or in check mode
# compare it with what stands in the repository.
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
