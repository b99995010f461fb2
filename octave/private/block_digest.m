function digest = block_digest (R, token, block)
% BLOCK_DIGEST  The SHA-256, as hex, of block BLOCK's result R of the job
% with TOKEN: the token, the block number, R's size and R's exact bytes (8
% a double, column by column). A task writes it beside R; the client
% merges R only when it is the same, so a changed bit, a changed shape, a
% block's result under another block's number or another job's result is
% refused. It guards against accidents, not against someone who can write
% into the job directory.
  text = [sprintf('%s %d %d %d ', token, block, size (R, 1), size (R, 2)), ...
          char(typecast (R(:)', 'uint8'))];
  if exist ('OCTAVE_VERSION', 'builtin')
    digest = hash ('sha256', text);
  else
    engine = java.security.MessageDigest.getInstance ('SHA-256');
    digest = sprintf ('%02x', typecast (engine.digest (uint8 (text)), 'uint8'));
  end
end
