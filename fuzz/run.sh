#!/usr/bin/env bash
# Builds the fuzz targets (in build-asan/, the sanitizer tree that ./test.sh
# also builds its second run in: clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a short fixed time, seeded
# with the sample game's own files. Any finding (crash, sanitizer report,
# leak, timeout, out of memory) fails the run; the input that caused it is
# kept under build-asan/findings/<target>/ and can be replayed with
#   build-asan/fuzz/<target>_fuzz build-asan/findings/<target>/<file>
#
#   fuzz/run.sh                          every target, 30 s each
#   fuzz/run.sh event_script png_picture some targets
#   NINE_FUZZ_SECONDS=600 fuzz/run.sh    longer runs
#   NINE_FUZZ_JOBS=2 fuzz/run.sh         at most two builds and runs at a time
#
# An input is a time-out when it uses its target's limit of processor time
# (10 s, 5 s for a picture; NINE_FUZZ_CPU_SECONDS sets one for all; see
# fuzz/CpuTimeLimit.cpp), however loaded the machine is; the clock's limit
# (-timeout) only catches an input that hangs without using the processor,
# and is set far above anything a loaded machine makes of 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/setup.sh
PACKAGES+=("${SANITIZE_PACKAGES[@]}" python3-fonttools)
install_missing
prepare_game

seconds="${NINE_FUZZ_SECONDS:-30}"
jobs="${NINE_FUZZ_JOBS:-$(nproc)}"
# Every path handed to a target is absolute: the game-level targets change
# their working folder.
out="$PWD/build-asan"

configure_sanitized
# The targets named, else every one (fuzz/CMakeLists.txt lists them).
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets <"$out/fuzz/targets.txt"
cmake --build "$out" -j"$jobs" --target "${targets[@]/%/_fuzz}"

# A bundle whose data file inflates to one byte past the game's limit for an
# entry (64 MiB), in 65 KB: the bundles of the game are far from it. Made
# once and kept, under a name that carries a digest of the script that makes
# it, so a changed script makes it anew; written aside and moved into place,
# so a run stopped halfway leaves no cut seed behind.
made="$out/made-seeds"
mkdir -p "$made"
read -r -d '' zip_seed_script <<'PY' || true
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("library.json", '{"libraryType":"swf.exporters.animate.AnimateLibrary","libraryArgs":["data.json"],'
                               '"assets":[{"id":"data.json","path":"data.json","type":"TEXT"}]}')
    z.writestr("data.json", b" " * ((64 << 20) + 1))
PY
zip_seed="$made/entry_past_the_limit-$(printf '%s' "$zip_seed_script" | sha256sum | cut -c1-16).zip"
if [ ! -s "$zip_seed" ]; then
    rm -f "$made"/entry_past_the_limit*.zip
    python3 -c "$zip_seed_script" "$zip_seed.part"
    mv "$zip_seed.part" "$zip_seed"
fi

# The stage font is 4 MB, far too large to mutate: its seed is the part of
# it that draws the fuzzed line (a few kilobytes), cut out by Debian's
# fontTools (for Debian's own Python, whatever python3 comes first).
# (Keep the text in step with the line in fuzz/stage_font.cpp.)
font_seed="build-asan/seeds/stage_font/inkLine-subset.ttf"
if [ -f game/data/inkLine.ttf ] && [ ! -s "$font_seed" ]; then
    mkdir -p "$(dirname "$font_seed")"
    /usr/bin/python3 -m fontTools.subset game/data/inkLine.ttf --output-file="$font_seed" \
        --text="Hello, 9mado! 春はあけぼの。カタカナ… café ♪AVAWAy" --layout-features='*' ||
        rm -f "$font_seed"
fi

# The game's small pictures, whatever their name (".pdat" is PNG or JPEG).
pictures() {
    find game/data/img/0 game/bundles -type f \( -name '*.png' -o -name '*.pdat' -o -name '*.jpg' \) -size -16k
}
# starting_with HEX: the files named on standard input whose first bytes are HEX.
starting_with() {
    local f
    while read -r f; do
        [ "$(head -c $((${#1} / 2)) "$f" | od -An -tx1 | tr -d ' \n')" = "$1" ] && echo "$f"
    done
    return 0
}

# Seeds straight from the game folder (nothing copied into the repository),
# plus the few small ones under fuzz/corpus/ for inputs the game lacks and
# those made above.
seeds() {
    case "$1" in
        zip_bundle) ls game/lib/*.zip "$zip_seed" ;;
        asset_manifest) ls game/manifest/default.json game/bundles/*/library.json ;;
        animate_data) ls game/bundles/*/*.json | grep -v '/library\.json$' ;;
        png_picture) pictures | starting_with 89504e470d0a1a0a ;;
        jpeg_picture) pictures | starting_with ffd8ff ;;
        bmp_picture) pictures | starting_with 424d ;;
        stage_font) ls "$font_seed" 2>/dev/null || true ;;
        sound) ls game/data/audio/*.ogg tests/platform/audio/data/*.ogg ;;
        data_string) ls game/data/all.dat game/data/img/*/*.dat ;;
        event_script) ls game/data/all.dat ;;
        layout_file) ls game/data/9mado.dat ;;
        decoration_file) ls game/data/item.dat game/data/item2.dat ;;
        settings_board) ls game/data/settingBoard.dat game/data/settingBoard_image.dat ;;
    esac
}

fuzz_one() {
    local t="$1"
    local corpus="$out/corpus/$t" findings="$out/findings/$t"
    mkdir -p "$corpus" "$findings"
    local args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=300 -print_final_stats=1
                -artifact_prefix="$findings/")
    # Room for a few entries that each inflate to the limit of an entry.
    if [ "$t" = zip_bundle ]; then args+=(-max_len=262144); fi
    local list
    list="$(seeds "$t" | sed "s|^\([^/]\)|$PWD/\1|" | paste -sd, -)"
    [ -n "$list" ] && args+=(-seed_inputs="$list")
    local dirs=("$corpus")
    [ -d "fuzz/corpus/$t" ] && dirs+=("$PWD/fuzz/corpus/$t")
    "$out/fuzz/${t}_fuzz" "${args[@]}" "${dirs[@]}" >"$out/logs/$t.log" 2>&1
}

# The game-level targets make a small game folder in the temporary folder;
# one that a crash leaves behind stays inside the build directory.
mkdir -p "$out/logs" "$out/tmp"
export TMPDIR="$out/tmp" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp}"

# report TARGET: one line on how a finished target's run went.
report() {
    local t="$1"
    if [ "$(cat "$out/logs/$t.status" 2>/dev/null)" = "0" ]; then
        echo "fuzz $t: $(grep -m1 -o 'number_of_executed_units: [0-9]*' "$out/logs/$t.log" | cut -d' ' -f2) runs, no finding"
    else
        echo "fuzz $t: FINDING (log $out/logs/$t.log, input under $out/findings/$t/)"
    fi
}

# As many targets at a time as there are cores (or NINE_FUZZ_JOBS); each
# leaves its exit status beside its log and says how it went as it ends, so
# a long run shows its progress. The start of each finding's report follows
# once all have ended.
echo "fuzz: ${#targets[@]} targets, $seconds s each, $jobs at a time"
for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    rm -f "$out/logs/$t.status"
    (fuzz_one "$t" && echo 0 >"$out/logs/$t.status" || echo $? >"$out/logs/$t.status"; report "$t") &
done
wait
failed=()
for t in "${targets[@]}"; do
    [ "$(cat "$out/logs/$t.status" 2>/dev/null)" = "0" ] && continue
    failed+=("$t")
    echo "--- $t: the start of its report ($out/logs/$t.log)"
    # Its end when nothing in it looks like the start of a report (a
    # sanitizer that could not start, say).
    grep -A40 -m1 -E '^==[0-9]+==|runtime error|ERROR: libFuzzer|terminate called' "$out/logs/$t.log" | head -60 ||
        tail -20 "$out/logs/$t.log"
done
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ] || { echo "fuzzing found faults in: ${failed[*]}"; exit 1; }
