'use strict';
// The reference ticket through node-thermal-printer, Epson type, 48 columns, Windows-1252 (ESC t 16).
const { ThermalPrinter, PrinterTypes, CharacterSet } = require('node-thermal-printer');
const { run } = require('./harness');
const t = require('./ticket');

// No interface: the printer object only builds its buffer, which is what is timed.
const printer = new ThermalPrinter({
  type: PrinterTypes.EPSON,
  width: t.columns,
  characterSet: CharacterSet.WPC1252,
});

function build() {
  printer.clear(); // empties the buffer and selects the code page again, as a fresh printer does

  printer.alignCenter();
  printer.bold(true);
  printer.setTextDoubleWidth();
  printer.println(t.title);
  printer.setTextNormal();
  printer.bold(false);
  for (const line of t.address) printer.println(line);
  printer.alignLeft();
  printer.drawLine('=');

  printer.bold(true);
  printer.println(t.order);
  printer.bold(false);
  for (const line of t.details) printer.println(line);
  printer.drawLine('-');

  for (const [left, right] of t.items) printer.leftRight(left, right);
  printer.drawLine('-');

  for (const [left, right] of t.totals) printer.leftRight(left, right);
  printer.bold(true);
  printer.leftRight(t.total[0], t.total[1]);
  printer.bold(false);
  printer.println(t.payment);
  printer.drawLine('-');

  printer.alignCenter();
  printer.println(t.trackPrompt);
  printer.printQR(t.qr.data, { model: t.qr.model, cellSize: t.qr.moduleSize, correction: t.qr.errorLevel });
  printer.newLine();
  printer.println(t.thanks);
  printer.alignLeft();

  for (let i = 0; i < t.feedLines; i++) printer.newLine();
  // The feed is ours above; the library's default would add two ESC d 4 of its own.
  printer.cut({ verticalTabAmount: 0 });
  return printer.getBuffer();
}

run('node-thermal-printer', 'node-thermal-printer', build);
