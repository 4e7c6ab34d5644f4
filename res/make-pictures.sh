#!/usr/bin/env bash
# Draws the updater's own pictures: the 450x100 JPEG banner and the application icon.
# The outputs are committed; run this again only to change them (needs ImageMagick and
# the DejaVu fonts).
set -euo pipefail
cd "$(dirname "$0")"

convert -size 450x100 gradient:'#1d6fb8'-'#5ec3e8' \
  -fill '#ffd23f' -draw 'circle 395,50 395,18' \
  -fill '#ff7a59' -draw 'circle 350,78 350,64' \
  -fill '#8fd14f' -draw 'roundrectangle 300,20 330,50 6,6' \
  -fill white -font DejaVu-Sans-Bold -pointsize 34 -annotate +24+58 'Pallisto' \
  -fill '#e8f6ff' -font DejaVu-Sans -pointsize 14 -annotate +26+82 'Velorin update' \
  -strip -quality 88 -sampling-factor 4:2:0 banner.jpg

convert -size 48x48 xc:none \
  -fill '#1d6fb8' -draw 'roundrectangle 2,2 45,45 9,9' \
  -fill white -draw 'polygon 24,9 38,25 29,25 29,39 19,39 19,25 10,25' \
  -strip PNG32:velorin.png
