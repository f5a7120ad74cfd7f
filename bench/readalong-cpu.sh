#!/usr/bin/env bash
# Read-along by the voice on a 10-minute fragment narrated by espeak-ng (another voice, rate and
# pitch than the reader's) under room noise: the CPU time of the alignment. Goal: at most 10 s of
# one core.
#   readalong-cpu.sh READALONG_PROGRAM
set -euo pipefail
program="$1"
work="$(mktemp -d /tmp/ortavina-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

sentences=(
  "Осенью в деревне становится тихо и пусто."
  "Птицы улетают на юг, а по утрам на траве лежит иней."
  "Старик каждый день ходил к реке и подолгу смотрел на воду."
  "Он вспоминал свою молодость, друзей и долгие летние вечера."
  "Это случилось 12 апреля 1961 года, и полёт продолжался 108 минут."
  "Вечерами они вместе читали книги у печки."
  "Мальчик любил истории о путешествиях и дальних странах."
  "Корабль попал в шторм, и команда три дня боролась с волнами."
)
# One block of the text, then as many as fill ten minutes.
printf '%s ' "${sentences[@]}" >"$work/block.txt"
espeak-ng -v ru+f2 -s 160 -p 60 -w "$work/voice.wav" -f "$work/block.txt"
blocks=$(awk "BEGIN { print int(600 / $(soxi -D "$work/voice.wav")) + 1 }")
for _ in $(seq "$blocks"); do cat "$work/block.txt"; printf '\n\n'; done >"$work/fragment.txt"
espeak-ng -v ru+f2 -s 160 -p 60 -w "$work/voice.wav" -f "$work/fragment.txt"
sox "$work/voice.wav" -r 16000 "$work/changed.wav" tempo 1.05 pitch 80
sox -n -r 16000 -c 1 "$work/room.wav" synth "$(soxi -D "$work/changed.wav")" pinknoise vol 0.015
sox -m "$work/changed.wav" "$work/room.wav" "$work/mixed.wav"
lame --quiet -b 64 "$work/mixed.wav" "$work/fragment.mp3"
printf 'fragment of %.0f s: ' "$(soxi -D "$work/mixed.wav")"
"$program" "$work/fragment.txt" "$work/fragment.mp3"
