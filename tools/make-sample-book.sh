#!/usr/bin/env bash
# Builds the sample book in book/ from Russian text: espeak-ng speaks each fragment, lame encodes
# it, and an ID3v1 trailer is appended as raw Windows-1251 bytes. The result is committed; run
# this only to change the book. Needs espeak-ng, lame, sox, iconv and ImageMagick's convert.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/book"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out/mp3"

cp1251() { iconv -f UTF-8 -t WINDOWS-1251; }
crlf() { sed 's/$/\r/'; }

# A 128-byte ID3v1 trailer: "TAG", title, artist, album, year, comment, genre.
id3v1() {
  local title="$1" artist="$2"
  python3 - "$title" "$artist" <<'PY'
import sys
def field(text, n):
    b = text.encode("cp1251")[:n]
    return b + b"\0" * (n - len(b))
tag = b"TAG" + field(sys.argv[1], 30) + field(sys.argv[2], 30) + field("Пример", 30) \
      + b"2026" + field("", 30) + bytes([101])
assert len(tag) == 128
sys.stdout.buffer.write(tag)
PY
}

# fragment <relative path without .mp3> <tag: yes|no> <artist> <title> <text>
fragment() {
  local rel="$1" tagged="$2" artist="$3" title="$4" text="$5"
  local dir; dir="$(dirname "$out/mp3/$rel")"
  mkdir -p "$dir"
  espeak-ng -v ru -s 165 -w "$work/speech.wav" "$text"
  sox "$work/speech.wav" -r 16000 -c 1 "$work/speech16.wav" pad 0.2 0.3
  lame --quiet -m m -b 24 --resample 16 "$work/speech16.wav" "$out/mp3/$rel.mp3"
  if [ "$tagged" = yes ]; then id3v1 "$title" "$artist" >> "$out/mp3/$rel.mp3"; fi
  printf '%s\n' "$text" | crlf | cp1251 > "$out/mp3/$rel.txt"
}

# The trial sound the player settings dialog plays through an external player: "test", no
# extension, beside start.ini.
trial_sound() {
  espeak-ng -v ru -s 165 -w "$work/trial.wav" "Проверка звука"
  sox "$work/trial.wav" -r 16000 -c 1 "$work/trial16.wav" pad 0.2 0.3
  lame --quiet -m m -b 24 --resample 16 "$work/trial16.wav" "$out/test"
}

# picture <relative path without extension> <caption> [<mp3 link> <its text>]: an illustration
# page with a picture, the fragment's text, and optionally a link that jumps to a fragment
picture() {
  local rel="$1" caption="$2" link="${3:-}" linktext="${4:-}" name; name="$(basename "$rel")"
  convert -size 160x100 gradient:'#f4e4c1-#8aa1c7' -fill '#1a3a8a' -draw 'circle 80,50 80,20' \
    "$out/mp3/$rel.png"
  { printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">'
    printf '<title>%s</title></head><body>' "$caption"
    printf '<h3>%s</h3><p><img src="%s.png" width="160" height="100" alt="%s"></p>' \
      "$caption" "$name" "$caption"
    printf '<p><a href="%s.txt">Текст фрагмента</a></p>' "$name"
    if [ -n "$link" ]; then printf '<p><a href="%s">%s</a></p>' "$link" "$linktext"; fi
    printf '</body></html>\n'
  } | crlf | cp1251 > "$out/mp3/$rel.htm"
}

A="Иван Примеров"
fragment "1 Вступление/a" yes "$A" "Вступление. Часть первая" \
  "Здравствуйте. Это пример звуковой книги для проигрывателя Ортавина."
fragment "1 Вступление/B" yes "" "Вступление. Часть вторая" \
  "Каждый файл книги - это фрагмент, а каждая папка - глава."
fragment "2 Глава вторая/01" yes "$A" "Глава вторая. Начало" \
  "Глава вторая. Листайте фрагменты клавишами страниц."
fragment "2 Глава вторая/02" yes "$A" "Глава вторая. Закладки" \
  "Закладку можно поставить в любом месте и вернуться к ней позже."
fragment "2 Глава вторая/03 dop/01" yes "$A" "Дополнение. Первое" \
  "Это дополнение лежит во вложенной папке."
fragment "2 Глава вторая/03 dop/02" yes "$A" "Дополнение. Второе" \
  "Вложенная папка читается между файлами своей главы."
fragment "2 Глава вторая/04" yes "$A" "Глава вторая. Конец" \
  "На этом вторая глава заканчивается."
fragment "3 Заключение/1" yes "$A" "Заключение. Первое" \
  "Заключение. Спасибо, что слушали."
fragment "3 Заключение/1-2" yes "$A" "Заключение. Между" \
  "Этот фрагмент стоит между первым и вторым."
fragment "3 Заключение/2" no "" "" \
  "Последний фрагмент книги не имеет метки."

picture "1 Вступление/a" "Вступление" "B.mp3" "Дальше: вторая часть вступления"
picture "2 Глава вторая/01" "Глава вторая" "03 dop\01.mp3" "Сразу к дополнению"
picture "2 Глава вторая/03 dop/01" "Дополнение"
picture "3 Заключение/1" "Заключение"
trial_sound

printf '%s\n' "ortavina-sample" "Ортавина: пример книги" "start.htm" "mp3" "1" "1" \
  | crlf | cp1251 > "$out/start.ini"

cat <<'HTML' | crlf | cp1251 > "$out/start.htm"
<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">
<title>Пример книги</title></head>
<frameset cols="40%,60%">
<frame name="menu" src="menu.htm">
<frame name="about" src="about.htm">
</frameset></html>
HTML

cat <<'HTML' | crlf | cp1251 > "$out/menu.htm"
<html><head><title>Содержание</title></head><body>
<h3>Содержание</h3>
<p><a href="mp3/1 Вступление/a.mp3">Вступление</a></p>
<p><a href="mp3\2 Глава вторая\01.mp3">Глава вторая</a></p>
<p><a href="03 dop/01.MP3">Дополнение</a></p>
<p><a href="3 Заключение/1.mp3">Заключение</a></p>
<p><a href="help.htm">Справка</a></p>
<p><a href="https://www.example.org/">Страница издателя</a></p>
</body></html>
HTML

cat <<'HTML' | crlf | cp1251 > "$out/about.htm"
<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">
<title>О книге</title></head><body>
<h2>Ортавина: пример книги</h2>
<p>Небольшая книга из десяти фрагментов в трёх главах. Она показывает, как устроены книги
для проигрывателя: папка с файлом start.ini, страница сведений, страницы иллюстраций
рядом с фрагментами и печатный текст каждого фрагмента.</p>
</body></html>
HTML

cat <<'HTML' | crlf | cp1251 > "$out/help.htm"
<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">
<title>Справка</title></head><body>
<h3>Справка</h3>
<p>Читать, пауза и стоп - кнопки панели. Стоп оставляет закладку.</p>
<p>Кнопки со стрелками переходят на пять секунд, на фрагмент и на главу.</p>
<p>Двойной щелчок по закладке продолжает чтение с неё.</p>
</body></html>
HTML

du -sh "$out"

# A one-second tone for the tests that need quick fragments.
sox -n -r 16000 -c 1 "$work/tone.wav" synth 1.0 sine 440 vol 0.3
lame --quiet -m m -b 24 "$work/tone.wav" "$root/tests/data/tone1s.mp3"
