'use strict';
// Times one ticket builder: a warm-up so the JIT has settled, then a timed loop that only builds
// byte buffers (no printer, no I/O), and one JSON line on stdout for bench/compare.sh.
// Usage: node SCRIPT [--iterations N] [--warmup N] [--out FILE]
//   --out writes one ticket's bytes to FILE, for checking what the library sends.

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

function run(name, pkg, build) {
  const iterations = count('--iterations', 2000);
  const warmup = count('--warmup', 500);
  const out = option('--out', null);

  const first = build();
  if (out) fs.writeFileSync(out, first);

  let sink = 0;
  for (let i = 0; i < warmup; i++) sink += build().length;

  const cpu0 = process.cpuUsage();
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) sink += build().length;
  const t1 = process.hrtime.bigint();
  const cpu = process.cpuUsage(cpu0);

  // Every ticket is the same, so the total tells whether a build went wrong mid-loop.
  if (sink !== first.length * (warmup + iterations)) throw new Error(`${name}: ticket size changed between builds`);

  console.log(JSON.stringify({
    name,
    version: packageVersion(pkg),
    iterations,
    wall_us_per_ticket: Number(t1 - t0) / 1000 / iterations,
    cpu_us_per_ticket: (cpu.user + cpu.system) / iterations,
    bytes_per_ticket: first.length,
  }));
}

module.exports = { run };
