'use strict';
// Fails when ticket.js no longer holds what the reference ticket prints, so the peers never time a
// ticket that has drifted from ours. Usage: node check-ticket.js bench/reference-ticket.txt
const fs = require('fs');
const t = require('./ticket');

const text = new TextDecoder('windows-1252').decode(fs.readFileSync(process.argv[2]));
const lines = new Set(text.split('\r\n').map((l) => l.replace(/<\/?[a-z0-9_]+>/g, '')).filter((l) => l !== ''));

const row = ([left, right]) => left + ' '.repeat(t.columns - left.length - right.length) + right;
const expected = [
  t.title, ...t.address, t.order, ...t.details,
  ...t.items.map(row), ...t.totals.map(row), row(t.total),
  t.payment, t.trackPrompt, t.qr.data, t.thanks,
];
const missing = expected.filter((l) => !lines.has(l));
// Everything the reference prints, bar its rules, must come from ticket.js too.
const extra = [...lines].filter((l) => !expected.includes(l));
if (missing.length || extra.length) {
  for (const l of missing) console.error(`only in ticket.js: "${l}"`);
  for (const l of extra) console.error(`only in the reference ticket: "${l}"`);
  process.exit(1);
}
