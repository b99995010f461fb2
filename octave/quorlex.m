% QUORLEX  Closest pair of rows between two matrices, with early abandoning.
%
%   R = quorlex(X, DB, indX, earlyAbandon, tonormalize)
%
%   Compares every row of X with every row of DB in Euclidean distance and
%   returns the closest pair as a 4-by-1 column R = [posX; posDB; dist; operations]:
%
%     posX        row of X of the closest pair, counted from 0
%     posDB       row of DB of the closest pair, counted from 0
%     dist        their Euclidean distance (of the z-normalized rows when
%                 tonormalize switches normalization on)
%     operations  squared differences computed, showing the work that early
%                 abandoning saved
%
%   Inputs:
%
%     X             full real double matrix, one vector per row; its column
%                   count is the dimension
%     DB            full real double matrix with at least as many columns as X;
%                   only its first size(X, 2) columns are used
%     indX          row of DB, counted from 0, left out of every comparison;
%                   -1 (or any negative or non-whole value) leaves nothing out
%     earlyAbandon  0 switches early abandoning ON; any other value, OFF
%     tonormalize   0 switches z-normalization of every row (zero mean, unit
%                   sample standard deviation, on copies) ON; any other
%                   value, OFF
%
%   Note that 0 switches a feature on, and that positions are 0-based both in
%   indX and in the result. Among equally close pairs the first in scan order
%   wins (lowest row of X, then lowest row of DB). When nothing is compared
%   (X or DB has no rows, or DB's only row is left out) the result is
%   [0; 0; 1.3407807929942596e154; 0], dist being the square root of the
%   largest finite double. The result is the same, bit for bit, on every
%   build; early abandoning changes only operations.
%
%   Example:
%
%     X  = [0 0 0];
%     DB = [1 1 1; 2 0 0; 0 0 0.5];
%     quorlex(X, DB, -1, 0, 1)     % returns [0; 2; 0.5; 7]
%     quorlex(X, DB, -1, 1, 1)     % returns [0; 2; 0.5; 9]: no early abandoning
%     quorlex(X, DB,  2, 0, 1)     % row 2 of DB left out: [0; 0; 1.7320508075688772; 4]
%
%   Fewer than five inputs give the usage error
%   "quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : output-> <double[] {posX, posDB, dist, operations}>";
%   inputs beyond the fifth are ignored. Inputs of the wrong kind or shape
%   give an error naming the input, with an identifier quorlex:badX,
%   quorlex:badDB, quorlex:narrowDB, quorlex:tooLarge, quorlex:badIndX,
%   quorlex:badEarlyAbandon or quorlex:badTonormalize; running out of memory
%   gives quorlex:outOfMemory.
%
%   Ctrl-C stops a long call in Octave within milliseconds, with the error
%   quorlex:interrupted ("the search was interrupted"), which a try/catch
%   can catch; nothing is left allocated. In MATLAB a call runs to its end.
