'use strict';
// Prints bench/compare.sh's table from render_bench's JSON, the peers' JSON lines and our byte count.
// Usage: node report.js RENDER_BENCH_JSON PEERS_JSONL OUR_BYTES BENCHMARK_NAME
const fs = require('fs');

const [benchFile, peersFile, ourBytesText, benchName] = process.argv.slice(2);
const toMicros = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 };

// The median of render_bench's repetitions, as the peers report their median round.
const bench = JSON.parse(fs.readFileSync(benchFile, 'utf8')).benchmarks.find(
  (b) => b.run_name === benchName && b.aggregate_name === 'median');
if (!bench) throw new Error(`the median of ${benchName} is missing from render_bench's output`);
const scale = toMicros[bench.time_unit];
if (scale === undefined) throw new Error(`unknown time unit "${bench.time_unit}" in render_bench's output`);

const ours = {
  name: 'ruvelo-print (render_bench)',
  version: benchName,
  cpu: bench.cpu_time * scale,
  wall: bench.real_time * scale,
  bytes: Number(ourBytesText),
};
const peers = fs.readFileSync(peersFile, 'utf8').split('\n').filter((l) => l.trim() !== '').map((l) => {
  const p = JSON.parse(l);
  return { name: p.name, version: p.version, cpu: p.cpu_us_per_ticket, wall: p.wall_us_per_ticket, bytes: p.bytes_per_ticket };
});

const rows = [['implementation', 'version', 'CPU µs/ticket', 'wall µs/ticket', 'bytes/ticket', 'peer/ours CPU', 'peer/ours wall']];
for (const r of [ours, ...peers]) {
  const isOurs = r === ours;
  rows.push([
    r.name,
    r.version,
    r.cpu.toFixed(1),
    r.wall.toFixed(1),
    String(r.bytes),
    isOurs ? '1.0' : (r.cpu / ours.cpu).toFixed(1) + ' ×',
    isOurs ? '1.0' : (r.wall / ours.wall).toFixed(1) + ' ×',
  ]);
}

const widths = rows[0].map((_, c) => Math.max(...rows.map((row) => row[c].length)));
const format = (row) => row.map((cell, c) => (c < 2 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  ');
console.log(format(rows[0]));
console.log(widths.map((w) => '-'.repeat(w)).join('  '));
for (const row of rows.slice(1)) console.log(format(row));
if (benchName !== 'BM_RenderReferenceTicket') {
  console.log(`(this render_bench has no BM_RenderReferenceTicket: our time is ${benchName}'s, another ticket, ` +
    'so the ratios are only indicative; our bytes are the reference ticket\'s)');
} else if (bench.bytes_per_ticket !== undefined && Math.round(bench.bytes_per_ticket) !== ours.bytes) {
  console.log(`(render_bench counts ${Math.round(bench.bytes_per_ticket)} bytes per ticket: its port stays open, so the ` +
    'printer set-up goes out only before its first ticket; a spooler or network job sends it with every ticket, ' +
    'as ruvelo-print render writes it)');
}
