# quorlex_nn's speed-up over its own one-thread call against the thread count.
# gnuplot -e "datafile='...'; outfile='...'; cores=N" neighbours.gp
set terminal pngcairo size 900,600 font ",11"
set output outfile
set title "quorlex_nn, whole calls in Octave: speed-up against the thread count" noenhanced
set xlabel "threads (OMP_NUM_THREADS)" noenhanced
set ylabel "time on 1 thread / time on n threads"
set xrange [0:cores + 1]
set yrange [0:cores + 1]
set grid
set key top left
plot x with lines dt 2 lc rgb "#808080" title "n (every thread fully used)", \
     0.7 * x with lines dt 3 lc rgb "#808080" title "0.7 n", \
     datafile using 1:2 with linespoints lw 2 pt 7 title "leave-one-out, 300 steps", \
     datafile using 1:3 with linespoints lw 2 pt 5 title "matrix profile, windows of 128, zone 32"
