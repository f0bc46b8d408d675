// A zip archive of stored (uncompressed) files, for downloading the whole program folder at
// once: local headers, the data, the central directory and its end record.
'use strict';

(function () {
  var CRC_TABLE = (function () {
    var table = new Uint32Array(256);
    for (var n = 0; n < 256; ++n) {
      var c = n;
      for (var k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    var c = 0xFFFFFFFF;
    for (var i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // MS-DOS time and date of a moment (local time, two-second steps, from 1980).
  function dosTime(date) {
    return (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
  }
  function dosDate(date) {
    var year = Math.max(1980, Math.min(2107, date.getFullYear()));
    return ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
  }

  // entries: [{ name, bytes (Uint8Array), date (Date) }]; gives the archive's bytes.
  function build(entries) {
    var encoder = new TextEncoder();
    var parts = [], central = [], offset = 0, centralSize = 0;
    entries.forEach(function (e) {
      var name = encoder.encode(e.name);
      var utf8 = /[^\x20-\x7e]/.test(e.name) ? 0x0800 : 0;
      var crc = crc32(e.bytes), size = e.bytes.length;
      var time = dosTime(e.date), date = dosDate(e.date);
      var local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034B50, true);
      local.setUint16(4, 10, true);          // version needed: 1.0, stored
      local.setUint16(6, utf8, true);
      local.setUint16(8, 0, true);           // stored
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(new Uint8Array(local.buffer), name, e.bytes);

      var entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014B50, true);
      entry.setUint16(4, 0x031E, true);      // made by: Unix, 3.0
      entry.setUint16(6, 10, true);
      entry.setUint16(8, utf8, true);
      entry.setUint16(10, 0, true);
      entry.setUint16(12, time, true);
      entry.setUint16(14, date, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, size, true);
      entry.setUint32(24, size, true);
      entry.setUint16(28, name.length, true);
      entry.setUint16(30, 0, true);
      entry.setUint16(32, 0, true);
      entry.setUint16(34, 0, true);
      entry.setUint16(36, 0, true);
      entry.setUint32(38, 0x81A40000, true); // a regular file, rw-r--r--
      entry.setUint32(42, offset, true);
      central.push(new Uint8Array(entry.buffer), name);
      centralSize += 46 + name.length;
      offset += 30 + name.length + size;
    });
    var end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054B50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    var all = parts.concat(central, [new Uint8Array(end.buffer)]);
    var total = all.reduce(function (n, p) { return n + p.length; }, 0);
    var out = new Uint8Array(total), at = 0;
    all.forEach(function (p) { out.set(p, at); at += p.length; });
    return out;
  }

  window.TarkinoZip = { build: build, crc32: crc32 };
})();
