# press-segments.awk - reads a callgrind file of the whole reader process,
# written with --combine-dumps=yes --compress-strings=no and dumps at every
# sleep of SDL's event wait and at every return from it:
#   --dump-before=SDL_Delay --dump-after=SDL_WaitEvent
# so that each part ("segment") holds exactly one look at the event queue:
# either an idle poll (up to the sleep) or the handling of one event (from
# SDL_WaitEvent's return to the next look). Prints one line per key press that
# scrolled (a segment that calls reading_press), in order:
#   press=N cost=INSTRUCTIONS largest=INSTRUCTIONS segments=K parts=FROM-TO
#   own=INSTRUCTIONS idle_run_cost=INSTRUCTIONS
# where cost adds up the press's segments (parts FROM to TO of the file), each
# less one idle look of the same run (own), from the segment that took the key
# from X until the segment that took the next scrolling key, the Escape that
# ends the run or the end; largest is the costliest single event among them,
# also less a look; idle_run_cost is cost with the idle run's look (-v poll=)
# taken off each segment instead. With -v idle=1 it
# prints instead the mean cost of a segment between the start-up (up to the
# first sleep) and the last key: poll=INSTRUCTIONS segments=K.

/^desc: Trigger:/ { trigger = $0 }
/^c?fn=reading_press\(/ { pressing = 1 }
/^totals:/ {
    n++
    cost[n] = $2 + 0
    # An event's handling begins where the segment before ended at a return
    # from SDL_WaitEvent.
    handles_event[n] = n > 1 && after_wait[n - 1]
    after_wait[n] = trigger ~ /dump-after=SDL_WaitEvent/
    sleeps[n] = trigger ~ /dump-before=SDL_Delay/
    if (pressing) presses[++pressed] = n
    pressing = 0
}

END {
    first_sleep = 0
    for (i = 1; i <= n && !first_sleep; i++) if (sleeps[i]) first_sleep = i
    # The last two segments: the one that took Escape from X, and its handling
    # with the shutdown ("Program termination").
    last = n - 2
    if (idle) {
        total = 0; count = 0
        for (i = first_sleep + 1; i <= last; i++) { total += cost[i]; count++ }
        printf "poll=%d segments=%d\n", count ? total / count : 0, count
        exit
    }
    # The run's own idle look: the commonest cost of a segment that ends in a
    # sleep, once keys have come. X11 polls differently before the first few
    # keys (and all through the idle run, whose looks cost more), so this is
    # what the press run would have spent idling.
    for (i = (pressed ? presses[1] : 1); i <= last; i++)
        if (sleeps[i] && ++seen[cost[i]] > seen[own]) own = cost[i]
    for (p = 1; p <= pressed; p++) {
        from = presses[p] - 1
        to = p < pressed ? presses[p + 1] - 2 : last
        sum = 0; largest = 0
        for (i = from; i <= to; i++) {
            sum += cost[i] - own
            if (handles_event[i] && cost[i] - own > largest) largest = cost[i] - own
        }
        printf "press=%d cost=%d largest=%d segments=%d parts=%d-%d own=%d idle_run_cost=%d\n", \
            p, sum, largest, to - from + 1, from, to, own, sum + (own - poll) * (to - from + 1)
    }
}
