#!/usr/bin/env bash
# The reader on texts made to stall a text layout: for each, the time from its start until its
# window answers on the bus, and its peak memory. Goal: every one within 2 s and under 300 MB.
# Run through `scripts/dev.sh bench`, which provides a display and a session bus.
#   reader-texts.sh READER
set -euo pipefail
reader="$1"
work="$(mktemp -d /tmp/ortavina-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
open(f"{w}/prose.txt", "w").write("Это обычное предложение, ничем не примечательное. " * 45000)
open(f"{w}/word.txt", "wb").write(b"x" * (4 << 20))
open(f"{w}/words.txt", "wb").write(b"word " * ((4 << 20) // 5))
open(f"{w}/lines.txt", "wb").write(b"\n" * 4000000)
open(f"{w}/accents.txt", "w").write("\u0301" * 750000)
with open(f"{w}/nuls.txt", "wb") as f:
    f.truncate(100 << 20)
PY

answers() {
  dbus-send --session --print-reply --dest=org.ortavina.TVelmaDoc /org/ortavina/TVelmaDoc \
    org.ortavina.TVelmaDoc.VisibleRange >/dev/null 2>&1
}

printf '%-12s %10s %10s\n' text ms peak-MB
for name in prose word words lines accents nuls; do
  start=$(date +%s%N)
  ( cd "$work" && exec "$reader" "$name.txt" 500%60000 ) >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 600); do answers && break; sleep 0.05; done
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  peak=$(awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$pid/status")
  printf '%-12s %10s %10s\n' "$name" "$took" "$peak"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
