# The program's own summary lines, as extended regular expressions, for the
# tests that run it many times at once or end it part way.
number='[0-9]{1,3}(,[0-9]{3})*'
already_line="renpairs: $number (file was|files were) already renamed"
stopped_line="renpairs: stopped after $number of $number pairs; run it again to finish"

# The files counted as already renamed, added up over the lines on standard input.
sum_already() {
    sed -n -E 's/^renpairs: ([0-9,]+) files? w.*/\1/p' | tr -d , | awk '{ n += $1 } END { print n + 0 }'
}
