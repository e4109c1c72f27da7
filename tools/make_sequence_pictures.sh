#!/usr/bin/env bash
# Draws the sample game's picture-sequence and decoration pictures for both
# picture sets with ImageMagick (game/data/img/<set>/). The pictures are
# committed; run this again only to change their look.
#
#   op_sky.pdat, op_windows.png, op_caption.png   the opening, built up in three steps
#   title_logo.png                                the title, laid over the opening's last picture
#   end_ribbon.png, end_logo.png                  the good ending, over the "goodend" movie
#   badend_rain.pdat, badend_text.png             the bad ending
#   kazari.png                                    the falling decoration (petal or snowflake)
#   mote.png                                      the drifting motes over the back picture
#
# Full pictures are JPEG files under the picture extension ".pdat"; pictures
# laid over others are transparent PNG files named with ".png".
set -euo pipefail
cd "$(dirname "$0")/../game/data/img"

LATIN=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
SERIF=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
JAPANESE=/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf
[ -f "$JAPANESE" ] || JAPANESE=/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
PNG="png32:"
# No creation dates in the files, so a run that changes nothing changes no file.
NODATE="-define png:exclude-chunks=date,time"
JPG="jpg:"

# The house: a wall with a roof whose nine windows the opening lights.
WALL="polygon 240,185 400,150 560,185 560,600 240,600"
window_boxes() {  # prints the nine window rectangles as -draw arguments
    for row in 210 290 370; do
        for col in 265 365 465; do
            echo "roundrectangle $col,$row $((col + 70)),$((row + 70)) 6,6"
        done
    done
}

draw_set() {
    local set=$1 skyTop=$2 skyBottom=$3 sun=$4 wall=$5 hill=$6 glow=$7 frame=$8 ink=$9 flake=${10} mote=${11}
    local d=$set
    mkdir -p "$d"

    # ---- opening, step 1: the sky and the house, windows still dark.
    local dark=()
    while read -r box; do dark+=(-draw "$box"); done < <(window_boxes)
    convert -size 800x600 gradient:"$skyTop"-"$skyBottom" \
        -fill "${sun}" -draw "circle 640,120 640,78" \
        -fill "${sun}55" -draw "circle 640,120 640,60" \
        -fill "$hill" -draw "ellipse 120,640 360,150 0,360" -draw "ellipse 720,660 330,160 0,360" \
        -fill "$wall" -draw "$WALL" \
        -fill "#00000040" "${dark[@]}" \
        -quality 86 "$JPG$d/op_sky.pdat"

    # ---- opening, step 2: the nine windows light up (laid over step 1).
    local lit=() bars=()
    while read -r box; do lit+=(-draw "$box"); done < <(window_boxes)
    for row in 210 290 370; do
        for col in 265 365 465; do
            bars+=(-draw "line $((col + 35)),$((row + 4)) $((col + 35)),$((row + 66))"
                   -draw "line $((col + 4)),$((row + 35)) $((col + 66)),$((row + 35))")
        done
    done
    convert -size 800x600 xc:none \
        \( -size 800x600 xc:none -fill "${glow}B0" "${lit[@]}" -blur 0x12 \) -composite \
        -fill "$glow" -stroke "$frame" -strokewidth 4 "${lit[@]}" \
        -stroke "$frame" -strokewidth 3 "${bars[@]}" \
        $NODATE "$PNG$d/op_windows.png"

    # ---- opening, step 3: the caption under the house.
    convert -size 800x600 xc:none \
        -fill "#00000055" -draw "roundrectangle 170,450 630,514 16,16" \
        -fill white -font "$JAPANESE" -pointsize 28 -gravity north -annotate +0+454 "九つの窓、九つの季節" \
        -font "$LATIN" -pointsize 16 -annotate +0+489 "Nine windows, nine seasons" \
        $NODATE "$PNG$d/op_caption.png"

    # ---- title: the name over the sky, above the roof.
    convert -size 800x600 xc:none \
        \( -size 800x600 xc:none -fill "$ink" -font "$SERIF" -pointsize 76 -gravity north \
           -annotate +0+22 "9mado" -blur 0x5 \) -composite \
        -fill white -stroke "$ink" -strokewidth 2 -font "$SERIF" -pointsize 76 -gravity north \
        -annotate +0+22 "9mado" -stroke none \
        -fill "$ink" -font "$JAPANESE" -pointsize 22 -annotate +0+112 "窓の館  ·  The House of Windows" \
        -gravity northwest -fill "#00000060" -draw "roundrectangle 676,548 776,572 11,11" \
        -font "$LATIN" -pointsize 13 -fill white -gravity southeast -annotate +36+33 "click to begin" \
        $NODATE "$PNG$d/title_logo.png"

    # ---- good ending: a ribbon and a farewell, over the sunrise movie.
    convert -size 800x600 xc:none \
        -fill "#5A2E3CA8" -draw "roundrectangle 60,455 740,545 20,20" \
        -fill white -font "$JAPANESE" -pointsize 30 -gravity north -annotate +0+466 "窓はすべて、ひらかれた。" \
        -font "$LATIN" -pointsize 18 -annotate +0+508 "All nine windows are open." \
        $NODATE "$PNG$d/end_ribbon.png"
    convert -size 800x600 xc:none \
        -fill "#FFFFFFD0" -font "$SERIF" -pointsize 20 -gravity south -annotate +0+18 "Thank you for playing  -  9mado" \
        $NODATE "$PNG$d/end_logo.png"

    # ---- bad ending: rain on the dark windows.
    local rain=() x y
    RANDOM=$((7 + set))
    for _ in $(seq 1 170); do
        x=$((RANDOM % 840 - 20)); y=$((RANDOM % 620 - 20))
        rain+=(-draw "line $x,$y $((x - 6)),$((y + 26))")
    done
    local stormTop="#2B3040" stormBottom="#5B6273"
    [ "$set" = 1 ] && { stormTop="#141C33"; stormBottom="#3D4F6E"; }
    convert -size 800x600 gradient:"$stormTop"-"$stormBottom" \
        -fill "#262A36" -draw "$WALL" \
        -fill "#3A4152" "${dark[@]}" \
        -fill "#1F2330" -draw "ellipse 120,650 360,150 0,360" -draw "ellipse 720,670 330,160 0,360" \
        -stroke "#C8D2E6" -strokewidth 1 "${rain[@]}" \
        -quality 86 "$JPG$d/badend_rain.pdat"
    convert -size 800x600 xc:none \
        -fill "#00000070" -draw "roundrectangle 170,250 630,370 18,18" \
        -fill "#E8ECF6" -font "$SERIF" -pointsize 40 -gravity north -annotate +0+258 "Bad End" \
        -font "$JAPANESE" -pointsize 24 -annotate +0+308 "窓は、閉じたまま。" \
        -font "$LATIN" -pointsize 15 -annotate +0+342 "The windows stay closed." \
        $NODATE "$PNG$d/badend_text.png"

    # ---- decorations: the falling picture and the drifting mote. Both keep
    # a clear border, since the drifting layer takes each pixel's alpha with
    # that of its neighbour one to the right and one down.
    if [ "$set" = 0 ]; then
        convert -size 16x12 xc:none -fill "$flake" -stroke "#E07C99" -strokewidth 0.6 \
            -draw "path 'M 1,6 C 3,1 10,0 14.5,3 L 12.5,6 L 14.5,9 C 10,12 3,11 1,6 Z'" \
            -fill "#FFE4EC" -stroke none -draw "ellipse 5.5,5.5 2.5,1.5 0,360" \
            $NODATE "$PNG$d/kazari.png"
    else
        local arms=(-draw "line 7,1.5 7,12.5" -draw "line 2.2,4.2 11.8,9.8" -draw "line 2.2,9.8 11.8,4.2")
        convert -size 14x14 xc:none -stroke "#8FAACC" -strokewidth 2.8 "${arms[@]}" \
            -stroke "$flake" -strokewidth 1.4 "${arms[@]}" \
            -fill white -stroke none -draw "circle 7,7 7,5.3" \
            $NODATE "$PNG$d/kazari.png"
    fi
    convert -size 12x12 radial-gradient:"${mote}"-"#FFFFFF00" -background none -gravity center -extent 14x14 \
        $NODATE "$PNG$d/mote.png"
}

# Set 0: a warm spring morning, petals falling. Set 1: a cool winter evening, snow.
#         set skyTop    skyBottom  sun        wall       hill       glow       frame      ink        flake      mote
draw_set 0  "#F4B9A8" "#FFF2DE" "#FFF7E0" "#B98A76" "#9DB58A" "#FFF1C2" "#7A4E43" "#8A4A3E" "#F49AB4" "#FFF6DC"
draw_set 1  "#3C4E86" "#C9DDEB" "#F4F7FF" "#5D6F8A" "#D7E3EE" "#FFE7A8" "#2F3D57" "#DCE6F7" "#F2F8FF" "#E6F2FF"
