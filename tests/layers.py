#!/usr/bin/env python3
"""Every include of the program's sources goes down its layers, never up:
app (composition) > windows > player, bookmarks, winamp (program logic) > platform.
The companion reader is a program of its own over the platform layer."""
import pathlib
import re
import sys

RANK = {"app": 0, "windows": 1, "player": 2, "bookmarks": 2, "winamp": 2, "platform": 3}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def allowed(folder, target):
    if folder == "reader":
        return target in ("reader", "platform")
    if target == "reader":
        return False
    return RANK[target] >= RANK[folder]


def main(root):
    root = pathlib.Path(root)
    faults = []
    for folder in list(RANK) + ["reader"]:
        for source in sorted((root / folder).glob("*.[ch]*")):
            for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                if included.startswith("ui_"):
                    target = "windows"  # the window designs
                elif "/" in included:
                    target = included.split("/", 1)[0]
                else:
                    continue
                if target in RANK or target == "reader":
                    if not allowed(folder, target):
                        faults.append(f"{source.relative_to(root)}: {included}")
    for fault in faults:
        print("includes up the layers:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent))
