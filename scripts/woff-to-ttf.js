// Unpacks a WOFF 1.0 font into the OpenType font it was made from: node woff-to-ttf.js IN OUT.
// The program opens the result without unpacking it again for every size and weight it draws.
"use strict";
const fs = require("fs");
const zlib = require("zlib");

function fail(message) {
  process.stderr.write(`woff-to-ttf: ${message}\n`);
  process.exit(1);
}

const [input, output] = process.argv.slice(2);
if (!input || !output) fail("usage: node woff-to-ttf.js IN.woff OUT.ttf");
const woff = fs.readFileSync(input);
if (woff.length < 44 || woff.toString("latin1", 0, 4) !== "wOFF") fail(`${input} is not a WOFF font`);

const flavor = woff.readUInt32BE(4);
const count = woff.readUInt16BE(12);
if (44 + count * 20 > woff.length) fail(`${input}: truncated table directory`);
const tables = [];
for (let i = 0; i < count; i++) {
  const at = 44 + i * 20;
  const entry = {
    tag: woff.readUInt32BE(at),
    offset: woff.readUInt32BE(at + 4),
    packed: woff.readUInt32BE(at + 8),
    length: woff.readUInt32BE(at + 12),
    checksum: woff.readUInt32BE(at + 16),
  };
  if (entry.offset + entry.packed > woff.length) fail(`${input}: table ${i} lies past the end`);
  const raw = woff.subarray(entry.offset, entry.offset + entry.packed);
  entry.data = entry.packed < entry.length ? zlib.inflateSync(raw) : raw;
  if (entry.data.length !== entry.length) fail(`${input}: table ${i} unpacks to the wrong size`);
  tables.push(entry);
}
tables.sort((a, b) => a.tag - b.tag);

const padded = (n) => (n + 3) & ~3;
let size = 12 + count * 16;
for (const t of tables) size += padded(t.length);
const font = Buffer.alloc(size);
let power = 1;
let log = 0;
while (power * 2 <= count) {
  power *= 2;
  log++;
}
font.writeUInt32BE(flavor, 0);
font.writeUInt16BE(count, 4);
font.writeUInt16BE(power * 16, 6);
font.writeUInt16BE(log, 8);
font.writeUInt16BE(count * 16 - power * 16, 10);
let offset = 12 + count * 16;
tables.forEach((t, i) => {
  const at = 12 + i * 16;
  font.writeUInt32BE(t.tag, at);
  font.writeUInt32BE(t.checksum, at + 4);
  font.writeUInt32BE(offset, at + 8);
  font.writeUInt32BE(t.length, at + 12);
  t.data.copy(font, offset);
  offset += padded(t.length);
});
fs.writeFileSync(output, font);
