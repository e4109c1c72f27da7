#!/usr/bin/env bash
# Draws the sample game's interface pictures for both picture sets with
# ImageMagick (game/data/img/<set>/*.png). The pictures are committed; run
# this again only to change their look. Positions of the choice boxes match
# game/data/settingBoard.dat and settingBoard_image.dat.
set -euo pipefail
cd "$(dirname "$0")/../game/data/img"

FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[ -f "$FONT" ] || FONT=DejaVu-Sans-Bold

draw_set() {
    local set=$1 top=$2 bottom=$3 accent=$4 light=$5 dark=$6 ink=$7 panel=$8
    local d=$set
    mkdir -p "$d"
    local png="png32:"

    # Stage background: a soft vertical wash with the nine windows faintly drawn.
    convert -size 800x600 gradient:"$top"-"$bottom" \
        -fill none -stroke "${accent}40" -strokewidth 3 \
        -draw "roundrectangle 220,90 340,210 14,14" -draw "roundrectangle 340,90 460,210 14,14" \
        -draw "roundrectangle 460,90 580,210 14,14" -draw "roundrectangle 220,210 340,330 14,14" \
        -draw "roundrectangle 340,210 460,330 14,14" -draw "roundrectangle 460,210 580,330 14,14" \
        -draw "roundrectangle 220,330 340,450 14,14" -draw "roundrectangle 340,330 460,450 14,14" \
        -draw "roundrectangle 460,330 580,450 14,14" \
        -stroke none -fill "${accent}80" -font "$FONT" -pointsize 28 -gravity north -annotate +0+40 "9 m a d o" \
        -define png:compression-level=9 "$png$d/stage_back.png"

    # Text box.
    convert -size 720x150 xc:none -fill "${panel}D9" -stroke "$accent" -strokewidth 3 \
        -draw "roundrectangle 2,2 717,147 18,18" \
        -stroke none -fill "${accent}66" -draw "circle 700,130 706,130" -draw "circle 684,130 688,130" \
        "$png$d/stage_kazari.png"

    # Answer time bar and its background.
    convert -size 400x12 gradient:"$light"-"$accent" -rotate 90 -resize 400x12\! \
        \( -size 400x12 xc:none -fill white -draw "roundrectangle 0,0 399,11 6,6" \) \
        -compose CopyOpacity -composite "$png$d/Bar.png"
    convert -size 400x12 xc:none -fill "#D8D8D8C0" -draw "roundrectangle 0,0 399,11 6,6" "$png$d/Bar_back.png"

    # Stage button: a small "next" mark in the bottom right corner.
    for state in "" _over _down; do
        local fill=$accent
        [ "$state" = _over ] && fill=$light
        [ "$state" = _down ] && fill=$dark
        convert -size 20x20 xc:none -fill "$fill" -draw "circle 9.5,9.5 9.5,0.5" \
            -fill white -draw "polygon 7,5 15,10 7,15" "$png$d/stageButton$state.png"
    done

    # Settings and log buttons: small labelled pills.
    for name in settingButton:SET logButton:LOG; do
        local stem=${name%%:*} label=${name##*:}
        for state in "" _over _down; do
            local fill=$panel text=$ink
            [ "$state" = _over ] && { fill=$light; text=$ink; }
            [ "$state" = _down ] && { fill=$accent; text=white; }
            convert -size 36x20 xc:none -fill "$fill" -stroke "$accent" -strokewidth 1.5 \
                -draw "roundrectangle 1,1 34,18 9,9" -stroke none -fill "$text" -font "$FONT" \
                -pointsize 10 -gravity center -annotate +0+0 "$label" "$png$d/$stem$state.png"
        done
    done

    # Answer buttons: a pill with a round badge at the top left, where the
    # button's label sits.
    for state in "" _over _down; do
        local fill=$panel badge=$light
        [ "$state" = _over ] && { fill=$light; badge=$panel; }
        [ "$state" = _down ] && { fill=$accent; badge=$panel; }
        convert -size 120x40 xc:none -fill "$fill" -stroke "$accent" -strokewidth 2 \
            -draw "roundrectangle 1,1 118,38 19,19" -stroke none -fill "$badge" \
            -draw "circle 11,11 11,1" "$png$d/QstButton$state.png"
    done

    # Settings board: text speed and sound, six choices each.
    local boxes=()
    for row in 16 52; do
        for i in 0 1 2 3 4 5; do
            local x=$((120 + 28 * i))
            boxes+=(-fill "$light" -stroke "$accent" -strokewidth 1
                    -draw "roundrectangle $x,$row $((x + 17)),$((row + 17)) 4,4"
                    -stroke none -fill "$ink" -annotate "+$((x + 5))+$((row + 13))" "$i")
        done
    done
    convert -size 300x110 xc:none -fill "${panel}F2" -stroke "$accent" -strokewidth 2 \
        -draw "roundrectangle 1,1 298,108 14,14" -stroke none -fill "$ink" -font "$FONT" -pointsize 12 \
        -annotate +12+29 "Text speed" -annotate +12+65 "Sound" \
        -pointsize 11 "${boxes[@]}" \
        -pointsize 9 -fill "${ink}B0" -annotate +12+94 "0 shows lines at once   -   click outside to close" \
        "$png$d/settingBoard.png"
    convert -size 18x18 xc:none -fill "${accent}59" -stroke "$dark" -strokewidth 2 \
        -draw "roundrectangle 1,1 16,16 4,4" "$png$d/settingBoardChoice.png"

    # Picture-set board: one swatch per set.
    convert -size 220x56 xc:none -fill "${panel}F2" -stroke "$accent" -strokewidth 2 \
        -draw "roundrectangle 1,1 218,54 14,14" -stroke none -fill "$ink" -font "$FONT" -pointsize 12 \
        -annotate +14+33 "Pictures" \
        -fill "#F2B8A6" -draw "roundrectangle 120,13 149,42 7,7" \
        -fill "#9CC8DC" -draw "roundrectangle 166,13 195,42 7,7" \
        -fill white -pointsize 14 -annotate +130+33 "0" -annotate +176+33 "1" \
        "$png$d/settingImage.png"
    convert -size 30x30 xc:none -fill none -stroke "$dark" -strokewidth 3 \
        -draw "roundrectangle 1.5,1.5 28.5,28.5 7,7" "$png$d/settingImageChoice.png"

    # Line log: a light wash over the whole stage and a box under each line.
    convert -size 800x600 xc:"${top}EB" -fill none -stroke "$accent" -strokewidth 4 \
        -draw "rectangle 2,2 797,597" "$png$d/logBack.png"
    # The log's line fields start at its left edge, so the boxes do too.
    convert -size 800x110 xc:none -fill "${panel}B3" -stroke "${accent}80" -strokewidth 1.5 \
        -draw "roundrectangle 1,1 798,108 10,10" "$png$d/logBoxBack.png"
}

# Set 0: warm peach and coral. Set 1: cool mint and sky blue.
draw_set 0 "#FDEBE4" "#F8F3EA" "#E58F7A" "#F7CFC2" "#B8604F" "#5E4446" "#FFFDFB"
draw_set 1 "#E2F2F1" "#EEF0FA" "#5F9DBF" "#C3E0EC" "#3B6F8C" "#34505E" "#FBFEFF"

# No time stamps in the files, so drawing again changes no byte. Only the
# pictures drawn here are touched; other pictures share these folders.
MINE="stage_back stage_kazari Bar Bar_back stageButton stageButton_over stageButton_down
      settingButton settingButton_over settingButton_down logButton logButton_over logButton_down
      QstButton QstButton_over QstButton_down settingBoard settingBoardChoice settingImage
      settingImageChoice logBack logBoxBack"
for set in 0 1; do
    for name in $MINE; do
        convert "$set/$name.png" -define png:exclude-chunks=date,time "png32:$set/$name.png"
    done
done
