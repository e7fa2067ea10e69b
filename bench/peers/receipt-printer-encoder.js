'use strict';
// The reference ticket through @point-of-sale/receipt-printer-encoder, ESC/POS, 48 columns,
// Windows-1252 (ESC t 16 in its Epson code page table).
const ReceiptPrinterEncoder = require('@point-of-sale/receipt-printer-encoder');
const { run } = require('./harness');
const t = require('./ticket');

// One encoder for every ticket: encode() empties its queue and initialize() may then start the next.
const encoder = new ReceiptPrinterEncoder({ language: 'esc-pos', columns: t.columns });
const twoColumns = [
  { width: 36, align: 'left' },
  { width: 12, align: 'right' },
];

function build() {
  encoder.initialize().codepage('windows1252');

  encoder.align('center').bold(true).width(2).line(t.title).width(1).bold(false);
  for (const line of t.address) encoder.line(line);
  encoder.align('left').rule({ style: 'double' });

  encoder.bold(true).line(t.order).bold(false);
  for (const line of t.details) encoder.line(line);
  encoder.rule();

  encoder.table(twoColumns, t.items);
  encoder.rule();

  encoder.table(twoColumns, t.totals);
  encoder.bold(true).table(twoColumns, [t.total]).bold(false);
  encoder.line(t.payment);
  encoder.rule();

  encoder.align('center').line(t.trackPrompt);
  encoder.qrcode(t.qr.data, { model: t.qr.model, size: t.qr.moduleSize, errorlevel: t.qr.errorLevel.toLowerCase() });
  encoder.line(t.thanks);
  encoder.align('left');

  encoder.newline(t.feedLines).cut('full');
  return encoder.encode();
}

run('receipt-printer-encoder', '@point-of-sale/receipt-printer-encoder', build);
