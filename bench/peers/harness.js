'use strict';
// Times one ticket builder: a warm-up so the JIT has settled, then timed rounds that only build
// byte buffers (no printer, no I/O), and one JSON line on stdout for bench/compare.sh with the
// median round, which a busy machine disturbs less than the mean.
// Usage: node SCRIPT [--iterations N] [--rounds R] [--warmup N] [--out FILE]
//   N tickets in all, split over R rounds; --out writes one ticket's bytes to FILE, for checking
//   what the library sends.

const fs = require('fs');
const path = require('path');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i < 0) return fallback;
  const value = process.argv[i + 1];
  if (value === undefined) throw new Error(`${name} needs a value`);
  return value;
}

function count(name, fallback) {
  const text = option(name, String(fallback));
  const n = Number(text);
  if (!Number.isInteger(n) || n < 1) throw new Error(`${name} must be a positive integer, not "${text}"`);
  return n;
}

function packageVersion(pkg) {
  // Read from disk: the encoder's "exports" map does not expose its package.json to require().
  const file = path.join(__dirname, 'node_modules', pkg, 'package.json');
  return JSON.parse(fs.readFileSync(file, 'utf8')).version;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function run(name, pkg, build) {
  const rounds = count('--rounds', 5);
  const perRound = Math.max(1, Math.round(count('--iterations', 2000) / rounds));
  const warmup = count('--warmup', 500);
  const out = option('--out', null);

  const first = build();
  if (out) fs.writeFileSync(out, first);

  let sink = 0;
  for (let i = 0; i < warmup; i++) sink += build().length;

  const wall = [];
  const cpu = [];
  for (let r = 0; r < rounds; r++) {
    const cpu0 = process.cpuUsage();
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < perRound; i++) sink += build().length;
    const t1 = process.hrtime.bigint();
    const used = process.cpuUsage(cpu0);
    wall.push(Number(t1 - t0) / 1000 / perRound);
    cpu.push((used.user + used.system) / perRound);
  }

  // Every ticket is the same, so the total tells whether a build went wrong mid-loop.
  if (sink !== first.length * (warmup + rounds * perRound)) throw new Error(`${name}: ticket size changed between builds`);

  console.log(JSON.stringify({
    name,
    version: packageVersion(pkg),
    iterations: rounds * perRound,
    rounds,
    wall_us_per_ticket: median(wall),
    cpu_us_per_ticket: median(cpu),
    bytes_per_ticket: first.length,
  }));
}

module.exports = { run };
