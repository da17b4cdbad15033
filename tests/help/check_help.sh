#!/usr/bin/env bash
# Reads the help file's text back and checks that every chapter and a few key phrases
# are there as Cyrillic text, not as boxes or lost glyphs.
set -euo pipefail
pdf="$1"
[ -s "$pdf" ] || { echo "no help file at $pdf"; exit 1; }
head -c 5 "$pdf" | grep -q '%PDF-' || { echo "$pdf is not a PDF"; exit 1; }
text="$(pdftotext -enc UTF-8 "$pdf" - | tr '\n' ' ' | tr -s ' ')"
fail=0
for phrase in \
  "Краткое руководство для дежурного персонала и администратора" \
  "1. Вход в программу" "2. Карта" "3. Аварии и их подтверждение" "4. Окно параметров узла" \
  "5. Журналы" "6. Настройки" "7. Утилиты" \
  "Замаскировать текущую аварию" "Остановить / Возобновить опрос" "У вас нет прав для этого действия!" \
  "Просмотр логов" "Сбор конфигураций 3U" "ActionLog_дата.action"; do
  if [[ "$text" != *"$phrase"* ]]; then
    echo "missing in the help text: $phrase"
    fail=1
  fi
done
exit $fail
