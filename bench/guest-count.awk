# guest-count.awk - counts the instructions a program ran under qemu-user from
# the log of `qemu-ARCH -d in_asm,exec,nochain,strace`: in_asm lists each
# translated block's instructions once, exec (with nochain, so no block jumps
# straight into the next) logs every execution of a block by its guest
# address, so the sum over executions of each block's length is the count.
# The count is cut into segments at every sleep the program asks for (SDL
# 1.2 waits for events by sleeping 10 ms between polls): prints one line per
# segment, the last one when the log ends: its instruction count and, with
# -v mips=1, how many of them were MIPS floating-point instructions (loads,
# stores and moves of FPU registers, branches on FPU conditions, and every
# operation on singles, doubles or words in FPU registers), which a processor
# without an FPU has the kernel emulate, one trap each.
# Numbers stay exact in awk's doubles far beyond any run here (2^53).

# Guest addresses are written with different widths in the two kinds of line.
function address(text) {
    sub(/^0x/, "", text)
    sub(/^0+/, "", text)
    return text
}

/^IN:/ { listing = 1; first = ""; length_now = 0; float_now = 0; next }
listing && /^0x[0-9a-f]+:/ {
    if (first == "") first = address(substr($1, 1, length($1) - 1))
    length_now++
    if (mips && $2 ~ /^([ls][wd]x?c1|m[ft]h?c1|[ct]fc1|ctc1|bc1.*|.*\.(s|d|w|l|ps))$/) float_now++
    next
}
listing && /^$/ {
    if (first != "") { size[first] = length_now; floats[first] = float_now }
    listing = 0
    next
}
/^Trace [0-9]+: / {
    split($0, fields, /[\[\/\]]/)
    pc = address(fields[3])
    count += size[pc]
    float_count += floats[pc]
    next
}
# A sleep, as qemu's strace prints it: the process id, then the call.
/^[0-9]+ (clock_nanosleep|nanosleep|clock_nanosleep_time64)\(/ {
    print count, float_count
    fflush()
    count = 0
    float_count = 0
}
END { print count, float_count }
