# presses.awk - adds up key_bench's callgrind dumps (one file, --combine-dumps,
# --dump-after=view_draw) per key press and prints one line of name=value
# figures:
#   presses, builds                      counted presses and blocks built
#   med_total, med_draw, med_refill      medians over all presses
#   max_total, max_draw, max_refill      the costliest press and its split
#   max_plain                            the costliest press that built no block
#   med_build, max_build                 instructions per block built
#   med_ahead, max_ahead                 rendering ahead after a press: all the
#                                        events it queued, until none was left
#   max_step, steps                      the costliest single rendering-ahead
#                                        event, and how many there were
# A press is its draw (with the scroll before it), its refill (the refill's
# own work, every block load, loads that found nothing) and the presentation,
# which is counted in total. The dump at view_draw's return carries no press
# number; it opens the press after the last one numbered. The poll that finds
# the queue empty ("wait") stands for the loop going to sleep and counts
# nowhere.

/^desc: Trigger: --dump-after=view_draw/ {
    press = last_press + 1
    phase = "draw"
    next
}

/^desc: Trigger: Client Request: press=/ {
    split($0, fields, "press=")
    split(fields[2], parts, " phase=")
    press = parts[1] + 0
    phase = parts[2]
    last_press = press
    next
}

/^totals:/ {
    if (press < 0 || phase == "wait")
        next  # start-up, before the first press, and the empty polls
    cost = $2 + 0
    seen[press] = 1
    if (phase == "ahead") {
        ahead[press] += cost
        steps++
        if (cost > max_step)
            max_step = cost
        next
    }
    total[press] += cost
    if (phase == "draw")
        draw[press] += cost
    else if (phase != "present")
        refill[press] += cost
    if (phase == "build") {
        built[press]++
        build_cost[++builds] = cost
    }
}

function median(values, count,    sorted, i) {
    if (count == 0)
        return 0
    for (i = 1; i <= count; i++)
        sorted[i] = values[i]
    sort_numbers(sorted, count)
    return sorted[int((count + 1) / 2)]
}

# Insertion sort: a few thousand values at most.
function sort_numbers(values, count,    i, j, v) {
    for (i = 2; i <= count; i++) {
        v = values[i]
        for (j = i - 1; j >= 1 && values[j] > v; j--)
            values[j + 1] = values[j]
        values[j + 1] = v
    }
}

BEGIN {
    last_press = -1
    press = -1
}

END {
    presses = 0
    worst = -1
    max_plain = 0
    max_ahead = 0
    for (p in seen) {
        presses++
        totals[presses] = total[p]
        draws[presses] = draw[p] + 0
        refills[presses] = refill[p] + 0
        aheads[presses] = ahead[p] + 0
        if (worst < 0 || total[p] > total[worst])
            worst = p
        if (!built[p] && total[p] > max_plain)
            max_plain = total[p]
        if (ahead[p] > max_ahead)
            max_ahead = ahead[p]
    }
    max_build = 0
    for (i = 1; i <= builds; i++)
        if (build_cost[i] > max_build)
            max_build = build_cost[i]
    printf "presses=%d builds=%d med_total=%d med_draw=%d med_refill=%d ", \
        presses, builds, median(totals, presses), median(draws, presses), median(refills, presses)
    printf "max_total=%d max_draw=%d max_refill=%d max_plain=%d med_build=%d max_build=%d ", \
        total[worst], draw[worst] + 0, refill[worst] + 0, max_plain, median(build_cost, builds), max_build
    printf "med_ahead=%d max_ahead=%d max_step=%d steps=%d\n", \
        median(aheads, presses), max_ahead, max_step + 0, steps + 0
}
