# 8. monitors: the show on one and on two 1920 x 1080 monitors (Xorg with
# the dummy driver, two heads across one X screen through Xinerama, as the
# host tests have them), in the same run: the show on the primary one with
# the other black (monitors 0), then on both (monitors 1). Sourced by
# bench/program, whose helpers it uses; "bench/program monitors" runs it alone.
#
#   wipes    (elapsed - pauses asked for) / pauses of every wipe of two
#            rounds, the worst                                  goal <= 0.05
#   shown    the new slides on the screen after their wipe (the window's
#            paint after the tick), the worst of ticks 2 on     goal <= 16.7 ms
#   memory   peak resident memory after four ticks of 24-megapixel photos
#            drawn to cover each screen: what the second monitor adds,
#            against one screen's pictures (the slide shown and the one
#            read ahead, 1920 x 1080 x 4 bytes each)             goal <= 1

monitors_start_xorg() {
    local config=$work/xorg-monitors.conf
    xorg_dummy_config 1920 1080 >"$config"
    /usr/lib/xorg/Xorg -config "$config" -layout two -noreset -nolisten tcp -novtswitch -sharevts \
        -logfile "$work/xorg-monitors.log" -displayfd 1 >"$work/xorg-display" 2>/dev/null &
    started+=($!)
    for _ in $(seq 150); do
        grep -q . "$work/xorg-display" 2>/dev/null && break
        sleep 0.2
    done
    grep -q . "$work/xorg-display" || return 1
    DISPLAY=":$(head -n 1 "$work/xorg-display")"
}

# The tick trace's figures of a run: a line for each wipe (its worst ratio,
# where its time went in that tick), then the worst wipe's ratio and the
# worst time from a wipe's end to its slides on the screen (ticks 2 on).
monitors_figures() {  # log rounds
    trace_rounds "$1" "$2" | awk '
        function field(name,   i, kv) {
            for (i = 2; i <= NF; i++) { split($i, kv, "="); if (kv[1] == name) return kv[2] }
            return ""
        }
        {
            if (field("draw-from") == "-") { nothing++; next }
            name = field("wipe")
            elapsed = (field("draw-to") - field("draw-from")) * 1000
            ratio = (elapsed - field("paused-ms")) / field("paused-ms")
            if (!(name in worst_of) || ratio > worst_of[name]) {
                if (!(name in worst_of)) order[++wipes] = name
                worst_of[name] = ratio
                detail[name] = sprintf("%7.1f ms for %4d ms of pauses (X server %5.1f ms, asleep %6.1f ms)", elapsed,
                                       field("paused-ms"), field("synced") * 1000, field("slept") * 1000)
            }
            if (!n++ || ratio > worst) worst = ratio
            if (NR > 1 && field("shown") != "-") {
                shown = (field("shown") - field("draw-to")) * 1000
                if (!m++ || shown > late) late = shown
            }
        }
        END {
            for (w = 1; w <= wipes; w++) printf "    %-8s worst %6.4f: %s\n", order[w], worst_of[order[w]], detail[order[w]]
            printf "%.4f %.1f %d %d\n", worst, late, n, nothing
        }'
}

monitors_section() {
    local saved=${DISPLAY:-} mode log worst late ticks nothing one_screen growth
    echo "8. Monitors: one and two 1920x1080 heads (Xorg dummy driver, Xinerama)"
    if [ ! -x /usr/lib/xorg/Xorg ] || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || ! monitors_start_xorg; then
        echo "  (skipped: Xorg with the dummy driver did not start; it needs root and xserver-xorg-video-dummy)"
        return 0
    fi
    export DISPLAY
    slide_folder "$work/monitors-data" "${demo[@]}"
    slide_folder "$work/monitors-photos" "${photos[@]}"
    declare -A peak_of
    for mode in 0 1; do
        write_settings "$work/monitors-config-$mode" 3 100 "" "$mode"
        log=$work/monitors-$mode.log
        run_zarp "$work/monitors-data" "$work/monitors-config-$mode" "$log" /s
        wait_rounds "$log" 2 80
        stop_zarp
        monitors_figures "$log" 2 >"$log.figures"
        head -n -1 "$log.figures"
        read -r worst late ticks nothing < <(tail -n 1 "$log.figures")
        printf '  %-30s wipes: worst %6.4f of %d ticks%s; slides shown %5.1f ms after the wipe at worst\n' \
            "$([ "$mode" = 0 ] && echo "one monitor (monitors=0)" || echo "two monitors (monitors=1)")" \
            "$worst" "$ticks" "$([ "$nothing" = 0 ] || echo ", $nothing drew nothing")" "$late"
        verdict "wipes, $((mode + 1)) monitor(s)" "$worst" 0.05
        verdict "shown after the wipe (ms), $((mode + 1))" "$late" 16.7
        write_settings "$work/monitors-memory-$mode" 3 12 "" "$mode"
        run_zarp "$work/monitors-photos" "$work/monitors-memory-$mode" "$work/monitors-memory-$mode.log" /s
        wait_ticks "$work/monitors-memory-$mode.log" 4 60
        sleep 1.5  # the fifth slides' first draw comes after their tick
        peak_of[$mode]=$(awk '/^VmHWM:/ { print $2 }' "/proc/$program/status")
        stop_zarp
    done
    one_screen=$((2 * 1920 * 1080 * 4 / 1024))
    growth=$((peak_of[1] - peak_of[0]))
    printf '  peak memory: %d KB on one monitor, %d KB on two: %d KB more; one screen'"'"'s pictures %d KB\n' \
        "${peak_of[0]}" "${peak_of[1]}" "$growth" "$one_screen"
    verdict "memory added / one screen's" "$(awk -v g="$growth" -v s="$one_screen" 'BEGIN { print g / s }')" 1
    DISPLAY=$saved
    [ -n "$saved" ] || unset DISPLAY
}
