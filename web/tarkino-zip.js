// Zip archives: one of stored (uncompressed) files, for downloading the whole program folder
// at once (local headers, the data, the central directory and its end record), and the reading
// of one from outside (a teacher's exercise pack), stored or deflated, checked as outside data.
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

  var READ_LIMIT = 1 << 20;      // bytes of one file taken from an archive
  var ENTRY_LIMIT = 500;         // entries of an archive

  // The bytes of a deflated entry, never more than `size` (what the directory says it holds):
  // a small archive that unpacks to gigabytes stops at its word.
  function inflate(bytes, size) {
    if (typeof DecompressionStream !== 'function') return Promise.reject(new Error('deflate'));
    var reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    var out = new Uint8Array(size), at = 0;
    function next() {
      return reader.read().then(function (step) {
        if (step.done) {
          if (at !== size) throw new Error('size');
          return out;
        }
        if (at + step.value.length > size) {
          reader.cancel();
          throw new Error('size');
        }
        out.set(step.value, at);
        at += step.value.length;
        return next();
      });
    }
    return next();
  }

  // bytes: the archive; cp437: byte -> code point, for names without the UTF-8 flag. Gives a
  // promise of { entries: [{ name, bytes } or { name, error }], error } where `name` is the
  // entry's path in the archive; folders are left out. A file larger than READ_LIMIT, packed
  // otherwise than stored or deflated, encrypted, or whose bytes fail their CRC gets an error.
  function read(bytes, cp437) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var end = -1;
    for (var i = bytes.length - 22; i >= 0 && i >= bytes.length - 22 - 65535; --i) {
      if (view.getUint32(i, true) === 0x06054B50) { end = i; break; }
    }
    if (end < 0) return Promise.resolve({ entries: [], error: 'no es un archivo zip' });
    var count = view.getUint16(end + 10, true);
    var at = view.getUint32(end + 16, true);
    if (count > ENTRY_LIMIT) return Promise.resolve({ entries: [], error: 'tiene demasiados ficheros' });
    var utf8 = new TextDecoder('utf-8');
    var found = [];
    for (var n = 0; n < count; ++n) {
      if (at + 46 > end || view.getUint32(at, true) !== 0x02014B50) {
        return Promise.resolve({ entries: [], error: 'está dañado' });
      }
      var flags = view.getUint16(at + 8, true), method = view.getUint16(at + 10, true);
      var crc = view.getUint32(at + 16, true);
      var packed = view.getUint32(at + 20, true), size = view.getUint32(at + 24, true);
      var nameLength = view.getUint16(at + 28, true);
      var skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      var local = view.getUint32(at + 42, true);
      var raw = bytes.subarray(at + 46, at + 46 + nameLength);
      var name = flags & 0x0800 ? utf8.decode(raw)
                                : Array.from(raw).map(function (b) { return String.fromCodePoint(cp437[b]); }).join('');
      at += 46 + skip;
      if (/\/$/.test(name)) continue;
      var entry = { name: name, flags: flags, method: method, crc: crc, packed: packed, size: size, local: local };
      found.push(entry);
    }
    return Promise.all(found.map(function (e) {
      if (e.flags & 1) return { name: e.name, error: 'cifrado' };
      if (e.size > READ_LIMIT) return { name: e.name, error: 'demasiado grande' };
      if (e.local + 30 > bytes.length || view.getUint32(e.local, true) !== 0x04034B50) {
        return { name: e.name, error: 'dañado' };
      }
      var from = e.local + 30 + view.getUint16(e.local + 26, true) + view.getUint16(e.local + 28, true);
      if (from + e.packed > bytes.length) return { name: e.name, error: 'dañado' };
      var data = bytes.subarray(from, from + e.packed);
      var unpacked = e.method === 0 ? (e.packed === e.size ? Promise.resolve(data.slice()) : Promise.reject(new Error('size')))
                   : e.method === 8 ? inflate(data, e.size)
                   : null;
      if (unpacked === null) return { name: e.name, error: 'comprimido de una forma que no se lee' };
      return unpacked.then(function (out) {
        return crc32(out) === e.crc ? { name: e.name, bytes: out } : { name: e.name, error: 'dañado' };
      }, function () { return { name: e.name, error: 'dañado' }; });
    })).then(function (entries) { return { entries: entries, error: null }; });
  }

  window.TarkinoZip = { build: build, read: read, crc32: crc32 };
})();
