# Microseconds per file against the number of pairs, one line per contender.
set terminal pngcairo size 800,500 font ",10"
set output ARG2
set logscale xy
set xlabel "pairs"
set ylabel "µs per file (median wall time)"
set key outside right
set grid
set xrange [50:200000]
set yrange [5:200000]

plot for [i=0:ARG3-1] ARG1 index i using 1:2 with linespoints pointsize 1.2 title columnheader(1)
