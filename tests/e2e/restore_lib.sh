# Reading a restored pane off a screenshot, for the restore checks (restore_screen_e2e.sh,
# restore_restarts_e2e.sh). Sourced after e2e_lib.sh's e2e_begin; needs work.

# prompt_below_end TAG AREA WORD: OCR of AREA reads WORD, and below it, as the lowest line,
# a bare prompt of the work folder's shell (it names the folder; no typed command after it).
prompt_below_end() {
  local shot=$work/shot-$1.png
  import -window root "$shot"
  convert "$shot" -crop "$2" +repage -colorspace Gray -negate -scale 200% "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/tsv-$1" --psm 6 tsv >/dev/null 2>&1
  awk -F '\t' -v w="$3" '
    $1 == 5 { line = $3 "." $4 "." $5; text[line] = text[line] " " toupper($12); if ($8 > low[line]) low[line] = $8 }
    $1 == 5 && toupper($12) ~ w { b = $8 + $10; if (b > end) end = b }
    END {
      for (l in low) if (low[l] > lowest) { lowest = low[l]; last = text[l] }
      exit !(end > 0 && lowest > end && last ~ /VELTO-/ && last !~ /ECHO/)
    }' "$work/tsv-$1.tsv"
}

# prompt_alone TAG AREA: OCR of AREA reads one line only, a bare prompt of the work
# folder's shell: what a cleared screen shows.
prompt_alone() {
  local shot=$work/shot-$1.png
  import -window root "$shot"
  convert "$shot" -crop "$2" +repage -colorspace Gray -negate -scale 200% "$work/ocr-$1.png"
  OMP_THREAD_LIMIT=1 timeout 60 tesseract "$work/ocr-$1.png" "$work/tsv-$1" --psm 6 tsv >/dev/null 2>&1
  awk -F '\t' '
    $1 == 5 && $12 != "" { line = $3 "." $4 "." $5; if (!(line in text)) lines += 1; text[line] = text[line] " " toupper($12) }
    END { for (l in text) last = text[l]; exit !(lines == 1 && last ~ /VELTO-/ && last !~ /CLS|ENDA|FILL/) }' "$work/tsv-$1.tsv"
}
