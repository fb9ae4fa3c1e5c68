#!/usr/bin/env bash
# Draws the map's glyph images (the PNGs beside this script) with ImageMagick. Run it again after
# changing a colour or a shape; the PNGs are committed so that a build needs no ImageMagick.
#
#   glyph_<index>_<size>.png   index 1..9: intensity classes 1, 2, 3, 4, 5弱, 5強, 6弱, 6強, 7
#                              index 17: class 0
#                              index 48: location marker, pin (its tip at the bottom centre)
#                              index 49: location marker, ring (centred)
#                              index 59: epicentre mark (centred)
#   sizes 16, 24, 32 and 48 px: each size is drawn on its own so that small glyphs stay sharp.
set -euo pipefail
cd "$(dirname "$0")"

DIGIT_FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
KANJI_FONT=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc

# index  background  text   digit  suffix (弱 / 強 or nothing)
CLASSES=(
  "17 #E6E6E6 #404040 0 -"
  "1  #F2F2FF #202020 1 -"
  "2  #00AAFF #FFFFFF 2 -"
  "3  #0041FF #FFFFFF 3 -"
  "4  #FAE696 #202020 4 -"
  "5  #FFE600 #202020 5 弱"
  "6  #FF9900 #202020 5 強"
  "7  #FF2800 #FFFFFF 6 弱"
  "8  #A50021 #FFFFFF 6 強"
  "9  #B40068 #FFFFFF 7 -"
)

calc() { awk "BEGIN { printf \"%.2f\", $1 }"; }

intensity_glyph() { # index back text digit suffix size
  local index=$1 back=$2 text=$3 digit=$4 suffix=$5 s=$6
  local last; last=$(calc "$s - 1")
  local radius; radius=$(calc "$s * 0.18")
  local args=(-size "${s}x${s}" xc:none
    -fill "$back" -stroke "#202020" -strokewidth 1
    -draw "roundrectangle 0.5,0.5 $(calc "$last - 0.5"),$(calc "$last - 0.5") $radius,$radius"
    -stroke none -fill "$text")
  if [ "$suffix" = "-" ]; then
    args+=(-font "$DIGIT_FONT" -pointsize "$(calc "$s * 0.78")" -gravity center -annotate +0+0 "$digit")
  elif [ "$s" -le 16 ]; then
    # Too small for a kanji: 5- / 5+ as on compact intensity scales.
    local sign="-"; [ "$suffix" = "強" ] && sign="+"
    args+=(-font "$DIGIT_FONT" -pointsize "$(calc "$s * 0.72")" -gravity west -annotate +1+0 "$digit"
      -pointsize "$(calc "$s * 0.62")" -gravity northeast -annotate +1-1 "$sign")
  else
    args+=(-font "$DIGIT_FONT" -pointsize "$(calc "$s * 0.66")" -gravity west -annotate "+$(calc "$s * 0.06")+0" "$digit"
      -font "$KANJI_FONT" -pointsize "$(calc "$s * 0.46")" -gravity southeast
      -annotate "+$(calc "$s * 0.04")+$(calc "$s * 0.10")" "$suffix")
  fi
  convert "${args[@]}" -strip "PNG32:glyph_${index}_${s}.png"
}

pin_marker() { # size: a map pin whose tip is the bottom centre
  local s=$1
  local c; c=$(calc "$s / 2")
  local r; r=$(calc "$s * 0.30")
  local top; top=$(calc "$s * 0.34")
  convert -size "${s}x${s}" xc:none -stroke "#FFFFFF" -strokewidth "$(calc "$s / 16")" -fill "#E8102A" \
    -draw "path 'M $c,$(calc "$s - 0.5") L $(calc "$c - $r * 0.86"),$(calc "$top + $r * 0.5") A $r,$r 0 1,1 $(calc "$c + $r * 0.86"),$(calc "$top + $r * 0.5") Z'" \
    -stroke none -fill "#FFFFFF" -draw "circle $c,$top $c,$(calc "$top + $r * 0.42")" \
    -strip "PNG32:glyph_48_${s}.png"
}

ring_marker() { # size: a ring with a dot, centred on the place
  local s=$1
  local c; c=$(calc "$s / 2 - 0.5")
  convert -size "${s}x${s}" xc:none \
    -stroke "#FFFFFF" -strokewidth "$(calc "$s * 0.22")" -fill none -draw "circle $c,$c $c,$(calc "$c - $s * 0.34")" \
    -stroke "#E8102A" -strokewidth "$(calc "$s * 0.12")" -draw "circle $c,$c $c,$(calc "$c - $s * 0.34")" \
    -stroke none -fill "#E8102A" -draw "circle $c,$c $c,$(calc "$c - $s * 0.10")" \
    -strip "PNG32:glyph_49_${s}.png"
}

epicentre_mark() { # size: a red cross with a white outline, centred on the epicentre
  local s=$1
  local a; a=$(calc "$s * 0.16")
  local b; b=$(calc "$s * 0.84 - 1")
  convert -size "${s}x${s}" xc:none -fill none \
    -stroke "#FFFFFF" -strokewidth "$(calc "$s * 0.30")" -draw "line $a,$a $b,$b" -draw "line $a,$b $b,$a" \
    -stroke "#FF0000" -strokewidth "$(calc "$s * 0.17")" -draw "line $a,$a $b,$b" -draw "line $a,$b $b,$a" \
    -strip "PNG32:glyph_59_${s}.png"
}

for s in 16 24 32 48; do
  for row in "${CLASSES[@]}"; do
    # shellcheck disable=SC2086
    intensity_glyph $row "$s"
  done
  pin_marker "$s"
  ring_marker "$s"
  epicentre_mark "$s"
done
