// reference_bench.mjs FILE [COLS ROWS SECONDS]: write MB/s of the reference core
// (shared/tools/vt-reference, WebAssembly in Node.js) on FILE, written in 64 KiB pieces into a
// fresh terminal per pass until SECONDS have passed; only the writes are timed. GHOSTTY_WASM names
// the core's .wasm (vt-reference installs it under ~/.cache/vt-reference on first use). The core
// traps on some input (any cluster of several code points); the figure up to the trap is printed.
import fs from 'node:fs';

const [file, cols = 120, rows = 40, seconds = 2] = process.argv.slice(2);
const data = fs.readFileSync(file);
const { instance } = await WebAssembly.instantiate(fs.readFileSync(process.env.GHOSTTY_WASM), { env: { log: () => {} } });
const x = instance.exports;
const piece = 1 << 16;
const buf = x.ghostty_wasm_alloc_u8_array(piece);
const start = process.hrtime.bigint();
const elapsed = () => Number(process.hrtime.bigint() - start) / 1e9;
let bytes = 0;
try {
  do {
    const term = x.ghostty_terminal_new(+cols, +rows);
    for (let off = 0; off < data.length; off += piece) {
      const n = Math.min(piece, data.length - off);
      new Uint8Array(x.memory.buffer, buf, n).set(data.subarray(off, off + n));
      x.ghostty_terminal_write(term, buf, n);
      while (x.ghostty_terminal_has_response(term)) {  // replies read and dropped, as a host would
        const rb = x.ghostty_wasm_alloc_u8_array(4096);
        const k = x.ghostty_terminal_read_response(term, rb, 4096);
        x.ghostty_wasm_free_u8_array(rb, 4096);
        if (k <= 0) break;
      }
      bytes += n;
    }
    if (x.ghostty_terminal_free) x.ghostty_terminal_free(term);
  } while (elapsed() < +seconds);
  console.log(`${(bytes / 1048576 / elapsed()).toFixed(1)} MB/s`);
} catch (e) {
  console.log(`trapped after ${bytes} bytes (${(bytes / 1048576 / elapsed()).toFixed(1)} MB/s until then): ${e.message}`);
}
