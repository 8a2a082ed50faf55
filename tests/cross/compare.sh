# compare.sh - shared by the tests that hold a cross-built reader against the
# native one: both are driven through the same text and keys under the same
# Xvfb, and what each showed, printed and saved is kept and compared. Source it
# after tests/e2e/lib.sh; the reader to run is E2E_BIN (with E2E_PREFIX).

# Run the reader from folder DIR on the argument ARG (the path it is given),
# whose text lies at TEXT: keep in $E2E_TMP/NAME.kept/ its screens at start, after
# three Right presses and after five Down presses, then quit with Escape and
# keep its exit status, standard output and error, and the .bm it saved.
cross_session() {
    local name=$1 dir=$2 arg=$3 text=$4 keep="$E2E_TMP/$1.kept"
    mkdir -p "$keep"
    e2e_start_in "$dir" "$arg"
    if ! e2e_wait_window; then
        echo "$name: no window; standard output and error:"
        cat "$E2E_OUT" "$E2E_ERR"
        e2e_wait_exit 1
        return 1
    fi
    cp "$(e2e_shot "$name-start")" "$keep/start.png"
    e2e_keys Right Right Right
    cp "$(e2e_shot "$name-right3")" "$keep/right3.png"
    e2e_keys Down Down Down Down Down
    cp "$(e2e_shot "$name-down5")" "$keep/down5.png"
    e2e_quit
    echo "$E2E_STATUS" >"$keep/status"
    cp "$E2E_OUT" "$keep/stdout"
    cp "$E2E_ERR" "$keep/stderr"
    cp "$text.bm" "$keep/bm" 2>/dev/null || : >"$keep/bm"
}

# Check that sessions EXPECTED and ACTUAL (names given to cross_session) went
# alike: screens with text, equal pixel for pixel; exit status 0; standard
# output equal line for line once FILTER (a sed script, default none) has
# edited both; nothing on standard error; the same .bm bytes. LABEL names the
# checks.
cross_compare() {
    local label=$1 expected="$E2E_TMP/$2.kept" actual="$E2E_TMP/$3.kept" filter=${4:-} screen
    for screen in start right3 down5; do
        e2e_check "$label: text on the $screen screen" \
            test "$(e2e_bright_pixels "$expected/$screen.png" 0 239)" -gt 200
        e2e_check_eq "$label: differing pixels on the $screen screen" \
            0 "$(e2e_differing_pixels "$expected/$screen.png" "$actual/$screen.png")"
    done
    e2e_check_eq "$label: exit status" "0 0" "$(cat "$expected/status") $(cat "$actual/status")"
    e2e_check_eq "$label: standard output" \
        "$(sed -e "$filter" "$expected/stdout")" "$(sed -e "$filter" "$actual/stdout")"
    e2e_check "$label: nothing on standard error" test ! -s "$actual/stderr"
    e2e_check "$label: a reading position saved" test -s "$expected/bm"
    e2e_check "$label: the same reading-position bytes" cmp -s "$expected/bm" "$actual/bm"
}
