// Ingest with the npm package busboy: the CGI body on stdin, the file field
// streamed to $BENCH_DIR/busboy-<field>.
const busboy = require('busboy');
const fs = require('fs');
const path = require('path');

const bb = busboy({
  headers: {
    'content-type': process.env.CONTENT_TYPE,
    'content-length': process.env.CONTENT_LENGTH,
  },
});
let pending = 1;
const done = () => {
  if (--pending === 0) process.stdout.write('Content-type: application/json\r\n\r\n{}');
};
bb.on('file', (name, stream) => {
  pending++;
  const out = fs.createWriteStream(path.join(process.env.BENCH_DIR, 'busboy-' + name));
  out.on('finish', done);
  stream.pipe(out);
});
bb.on('field', () => {});
bb.on('close', done);
process.stdin.pipe(bb);
