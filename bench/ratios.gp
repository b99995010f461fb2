# Bar chart of how many times faster the fast kernel is than each baseline.
# gnuplot -e "datafile='...'; outfile='...'" ratios.gp
set terminal pngcairo size 1100,600 font ",10"
set output outfile
set title "Fast exact kernel: speed-up over the reference and the peers (one thread; above 1 = fast kernel faster)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set logscale y 2
set yrange [0.25:*]
set ylabel "time of baseline / time of fast kernel"
set xtics rotate by -20 noenhanced
set rmargin 12
set key top right
set grid ytics
plot datafile using 2:xtic(1) title "reference", \
     '' using 3 title "Octave + OpenBLAS", \
     '' using 4 title "FAISS IndexFlatL2", \
     1 with lines lw 2 lc rgb "black" notitle
