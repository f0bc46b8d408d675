// The page of the browser edition around the program: the text page and the data path picture
// on their canvases, the keyboard and the key buttons, the program folder in the browser's
// storage with its file panel, printing, the rescue when the page is hidden or closed, and a
// read of the screen for tests. The program (tarkino.js) calls it as window.TarkinoPage.
'use strict';

(function () {
  var COLUMNS = 80, ROWS = 25, CELL_W = 8, CELL_H = 16;
  var TEXT_W = COLUMNS * CELL_W, TEXT_H = ROWS * CELL_H;
  var PICTURE_W = 640, PICTURE_H = 350;
  var BLINK_MS = 267;                           // the VGA cursor's pace
  var PENDING_KEY = 'tarkino.pendiente';        // files not yet in IndexedDB when the page went
  var EXAMPLES_KEY = 'tarkino.ejemplos';        // the examples were put in the folder once
  var EXAMPLES_DIR = '/examples';
  var FOLDER_LOCK = 'tarkino.carpeta';         // held by the one page that works on the folder

  // Scan codes of the PC keyboard for the extended keys, as the terminal backend gives them.
  // F5 (reload), F11 (full screen) and F12 (the developer tools) stay the browser's.
  var SCAN = {
    F1: 59, F2: 60, F3: 61, F4: 62, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77,
    End: 79, ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83
  };
  var PLAIN = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  var SHIFT_F4 = 87;           // the editor's previous error
  var BUTTON_ONLY = { F5: 63 };  // keys only a button gives: the page's F5 reloads
  var PASTE = 0xF0;  // the extended key that announces a paste

  var s = {
    glyphs: null,          // code page 437 byte -> code point
    toCp437: null,         // code point -> byte
    keys: [],
    pastes: [],
    sleeping: false,       // the program waits for the page (a key, a turn, the files)
    keyWaiter: null,
    turnWaiters: [],
    channel: null,
    page: new Uint8Array(COLUMNS * ROWS * 2),
    cursor: { column: 1, row: 1, colour: 0 },
    cursorOn: true,
    text: null, textContext: null, textImage: null,
    picture: null, pictureContext: null, pictureImage: null,
    scale: 1,
    FS: null, folder: null,
    signature: '',
    synced: {},            // name -> size:mtime of the files as the storage last took them
    syncing: false, syncAgain: false,
    storageWorks: true,
    rescueFiles: [],
    pictureTexts: '',
    started: false, ended: false,
    // From the last key typed to the first screen shown after the program took it.
    keyAt: 0, keyShown: true, keyTaken: true, keyToScreenMs: [],
    printed: []
  };

  // ---- the screen ----

  function layout() {
    var area = document.getElementById('screen-area');
    var ratio = window.devicePixelRatio || 1;
    var width = area.clientWidth * ratio;
    var height = (window.innerHeight - 60) * ratio;
    // Whole factors of device pixels keep every pixel of the font crisp.
    s.scale = Math.max(1, Math.floor(Math.min(width / TEXT_W, height / TEXT_H)));
    var cssW = TEXT_W * s.scale / ratio, cssH = TEXT_H * s.scale / ratio;
    var screen = document.getElementById('screen');
    screen.style.width = cssW + 'px';
    s.text.style.width = cssW + 'px';
    s.text.style.height = cssH + 'px';
    s.picture.style.width = cssW + 'px';
    s.picture.style.height = PICTURE_H * s.scale / ratio + 'px';
    s.picture.style.top = (TEXT_H - PICTURE_H) / 2 * s.scale / ratio + 'px';
  }

  function cssColour(rgba) {
    return 'rgb(' + (rgba & 255) + ',' + ((rgba >>> 8) & 255) + ',' + ((rgba >>> 16) & 255) + ')';
  }

  function drawCursor() {
    var c = s.cursor;
    var x = (c.column - 1) * CELL_W, y = (c.row - 1) * CELL_H;
    s.textContext.putImageData(s.textImage, 0, 0, x, y, CELL_W, CELL_H);
    if (s.cursorOn && !s.ended) {
      s.textContext.fillStyle = cssColour(c.colour);
      s.textContext.fillRect(x, y + CELL_H - 3, CELL_W, 2);
    }
  }

  function presentText(heap, pixels, firstRow, lastRow, page, column, row, colour) {
    s.page.set(heap.subarray(page, page + s.page.length));
    var old = s.cursor;
    if (firstRow <= lastRow) {
      var from = pixels + firstRow * TEXT_W * 4, to = pixels + (lastRow + 1) * TEXT_W * 4;
      s.textImage.data.set(heap.subarray(from, to), firstRow * TEXT_W * 4);
      s.textContext.putImageData(s.textImage, 0, 0, 0, firstRow, TEXT_W, lastRow - firstRow + 1);
    }
    if (old.column !== column || old.row !== row) {
      s.textContext.putImageData(s.textImage, 0, 0, (old.column - 1) * CELL_W, (old.row - 1) * CELL_H,
                                 CELL_W, CELL_H);
    }
    s.cursor = { column: column, row: row, colour: colour };
    s.cursorOn = true;
    drawCursor();
    if (!s.keyShown && s.keyTaken) {
      s.keyShown = true;
      s.keyToScreenMs.push(performance.now() - s.keyAt);
    }
    settleFiles();
  }

  // The picture takes the whole screen, as the graphics mode did: the text page under it
  // waits unseen, black around the picture.
  function graphicsOpen() {
    s.picture.hidden = false;
    s.text.style.visibility = 'hidden';
  }
  function graphicsShow(heap, pixels, texts) {
    s.pictureImage.data.set(heap.subarray(pixels, pixels + PICTURE_W * PICTURE_H * 4));
    s.pictureContext.putImageData(s.pictureImage, 0, 0);
    s.pictureTexts = textOf(texts);
    s.picture.setAttribute('aria-label', s.pictureTexts);
  }
  function graphicsClose() {
    s.picture.hidden = true;
    s.text.style.visibility = '';
  }

  // ---- keys ----

  // `at`: when the key was typed (the event's time; it may have waited for a turn of the page).
  function pushKeys(bytes, at) {
    if (!s.started || s.ended || bytes.length === 0) return;
    for (var i = 0; i < bytes.length; ++i) s.keys.push(bytes[i]);
    s.keyAt = at === undefined ? performance.now() : at;
    s.keyShown = false;
    s.keyTaken = false;
    var waiter = s.keyWaiter;
    s.keyWaiter = null;
    if (waiter) wake(waiter);
  }

  function cp437Of(codePoint) {
    if (codePoint >= 32 && codePoint < 127) return codePoint;
    var b = s.toCp437.get(codePoint);
    return b === undefined ? -1 : b;
  }

  // The bytes of a browser key as ReadKey gives them; none for keys the program does not know.
  function bytesOfKey(key) {
    if (SCAN[key] !== undefined) return [0, SCAN[key]];
    if (PLAIN[key] !== undefined) return [PLAIN[key]];
    var chars = Array.from(key);
    if (chars.length !== 1) return [];
    var b = cp437Of(chars[0].codePointAt(0));
    return b < 0 ? [] : [b];
  }

  function onKeyDown(e) {
    if (!s.started || e.isComposing) return;
    if (s.ended) {
      if (e.key === 'Enter') location.reload();
      return;
    }
    var altGraph = e.getModifierState && e.getModifierState('AltGraph');
    // Browser shortcuts (copy, paste, reload, closing the tab) stay the browser's.
    if ((e.ctrlKey || e.metaKey || e.altKey) && !altGraph) return;
    if (e.key === 'Tab' && e.shiftKey) { e.preventDefault(); return; }
    var bytes = e.key === 'F4' && e.shiftKey ? [0, SHIFT_F4] : bytesOfKey(e.key);
    if (bytes.length === 0 && SCAN[e.key] === undefined) return;
    // F1 help, F3 find, Backspace, Tab and the arrows would act on the browser.
    e.preventDefault();
    pushKeys(bytes, e.timeStamp);
  }

  // A paste reaches the program whole, as the terminal's bracketed paste does: its text
  // waits here, announced among the keys by 0 and the paste's code.
  function onPaste(e) {
    if (!s.started || s.ended) return;
    var text = (e.clipboardData || window.clipboardData).getData('text');
    e.preventDefault();
    if (text === '') return;
    s.pastes.push(text);
    pushKeys([0, PASTE]);
  }

  function afterOneTurn(done) {
    s.sleeping = true;
    s.turnWaiters.push(done);
    s.channel.port2.postMessage(0);
  }

  function wake(done) {
    s.sleeping = false;
    done();
  }

  // ---- the program folder ----

  function folderNames() {
    if (!s.FS) return [];
    try {
      return s.FS.readdir(s.folder).filter(function (n) {
        return n !== '.' && n !== '..' && s.FS.isFile(s.FS.stat(s.folder + '/' + n).mode);
      }).sort();
    } catch (e) {
      return [];
    }
  }

  function fileStamps() {
    var stamps = {};
    folderNames().forEach(function (n) {
      var st = s.FS.stat(s.folder + '/' + n);
      stamps[n] = st.size + ':' + st.mtime.getTime();
    });
    return stamps;
  }

  function stampsText(stamps) {
    return Object.keys(stamps).map(function (n) { return n + '=' + stamps[n]; }).join('/');
  }

  // Called whenever the program is about to wait: what it changed in the folder goes to the
  // browser's storage at once.
  function settleFiles() {
    if (!s.FS) return;
    var text = stampsText(fileStamps());
    if (text === s.signature) return;
    s.signature = text;
    syncNow();
    renderFileList();
  }

  function syncNow() {
    if (s.syncing) { s.syncAgain = true; return; }
    s.syncing = true;
    var stamps = fileStamps();
    s.FS.syncfs(false, function (err) {
      s.syncing = false;
      if (err) {
        storageFailed();
      } else {
        s.synced = stamps;
        if (stampsText(fileStamps()) === stampsText(stamps)) {
          try { localStorage.removeItem(PENDING_KEY); } catch (e) { /* nothing kept there */ }
        }
      }
      if (s.syncAgain) { s.syncAgain = false; syncNow(); }
    });
  }

  function storageFailed() {
    if (!s.storageWorks) return;
    s.storageWorks = false;
    note('El navegador no guarda los ficheros: descárguelos antes de cerrar la página.');
  }

  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  function fromBase64(text) {
    var raw = atob(text), bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // When the page goes, the storage may not finish writing: what it has not confirmed is kept
  // in localStorage, which is written at once, and put back at the next visit.
  function keepUnsynced() {
    var now = fileStamps(), pending = {}, any = false;
    Object.keys(now).forEach(function (n) {
      if (s.synced[n] !== now[n]) {
        pending[n] = toBase64(s.FS.readFile(s.folder + '/' + n));
        any = true;
      }
    });
    Object.keys(s.synced).forEach(function (n) {
      if (now[n] === undefined) { pending[n] = null; any = true; }
    });
    try {
      if (any) localStorage.setItem(PENDING_KEY, JSON.stringify(pending));
    } catch (e) { /* no room: the storage's own write is all there is */ }
  }

  function restoreUnsynced() {
    var pending = null;
    try { pending = JSON.parse(localStorage.getItem(PENDING_KEY) || 'null'); } catch (e) { pending = null; }
    if (!pending) return;
    Object.keys(pending).forEach(function (n) {
      if (n.indexOf('/') >= 0 || n === '.' || n === '..') return;
      var path = s.folder + '/' + n;
      try {
        if (pending[n] === null) s.FS.unlink(path);
        else s.FS.writeFile(path, fromBase64(pending[n]));
      } catch (e) { /* already gone */ }
    });
  }

  function copyExamplesOnce() {
    var done = false;
    try { done = localStorage.getItem(EXAMPLES_KEY) === '1'; } catch (e) { done = false; }
    if (done || folderNames().length > 0) return;
    try {
      s.FS.readdir(EXAMPLES_DIR).forEach(function (n) {
        if (n === '.' || n === '..') return;
        s.FS.writeFile(s.folder + '/' + n, s.FS.readFile(EXAMPLES_DIR + '/' + n));
      });
      localStorage.setItem(EXAMPLES_KEY, '1');
    } catch (e) { /* the examples stay out */ }
  }

  // One page at a time works on the folder: a second tab's copy would overwrite the first's
  // files in the storage with its own. The second waits, saying why, until the first is gone.
  function startFiles(FS, IDBFS, folder, done) {
    s.sleeping = true;
    if (!navigator.locks) {
      mountFolder(FS, IDBFS, folder, done);
      return;
    }
    var holdForever = function () { return new Promise(function () {}); };
    navigator.locks.request(FOLDER_LOCK, { ifAvailable: true }, function (lock) {
      if (lock) {
        mountFolder(FS, IDBFS, folder, done);
        return holdForever();
      }
      s.waitingForOtherPage = true;
      setNotice('TARKINO ya está abierto en otra pestaña o ventana de este navegador. ' +
                'Al cerrarla, seguirá aquí.');
      navigator.locks.request(FOLDER_LOCK, function () {
        s.waitingForOtherPage = false;
        mountFolder(FS, IDBFS, folder, done);
        return holdForever();
      });
      return undefined;
    });
  }

  function mountFolder(FS, IDBFS, folder, done) {
    s.FS = FS;
    s.folder = folder;
    try {
      FS.mkdir(folder);
      FS.mount(IDBFS, {}, folder);
    } catch (e) {
      wake(function () { done(false); });
      return;
    }
    FS.syncfs(true, function (err) {
      if (err) storageFailed();
      else s.synced = fileStamps();
      restoreUnsynced();
      copyExamplesOnce();
      s.signature = stampsText(fileStamps());
      syncNow();
      renderFileList();
      s.started = true;
      setNotice('');
      wake(function () { done(true); });
    });
  }

  // ---- the rescue when the page is hidden or closed ----

  function onHidden() {
    if (!s.started || s.ended || !s.FS) return;
    var before = folderNames();
    window.Module._tarkino_web_rescue();
    folderNames().forEach(function (n) {
      if (before.indexOf(n) < 0) s.rescueFiles.push(n);
    });
    settleFiles();
    keepUnsynced();
  }

  // Back on the page, the editor still holds its text: the rescue written meanwhile goes away
  // and stands ready again.
  function onShown() {
    if (!s.started || s.ended || s.rescueFiles.length === 0) return;
    s.rescueFiles.forEach(function (n) {
      try { s.FS.unlink(s.folder + '/' + n); } catch (e) { /* removed already */ }
    });
    s.rescueFiles = [];
    window.Module._tarkino_web_rearm_rescue();
    settleFiles();
  }

  // ---- the file panel ----

  function note(text) { document.getElementById('files-note').textContent = text; }

  function renderFileList() {
    var list = document.getElementById('file-list');
    while (list.firstChild) list.removeChild(list.firstChild);
    folderNames().forEach(function (n) {
      var item = document.createElement('li');
      var name = document.createElement('span');
      name.textContent = n;
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Descargar';
      button.title = 'Descargar ' + n;
      button.addEventListener('click', function () { downloadOne(n); });
      item.appendChild(name);
      item.appendChild(button);
      list.appendChild(item);
    });
  }

  function offerDownload(name, bytes, type) {
    var url = URL.createObjectURL(new Blob([bytes], { type: type }));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    document.body.removeChild(a);
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  function downloadOne(name) {
    try {
      offerDownload(name, s.FS.readFile(s.folder + '/' + name), 'application/octet-stream');
    } catch (e) {
      note('No se pudo leer ' + name + '.');
    }
  }

  function downloadAll() {
    var entries = folderNames().map(function (n) {
      var path = s.folder + '/' + n;
      return { name: n, bytes: s.FS.readFile(path), date: s.FS.stat(path).mtime };
    });
    offerDownload('tarkino.zip', TarkinoZip.build(entries), 'application/zip');
  }

  // The name an uploaded source takes in the folder: the program opens NAME.TRK with the first
  // 8 characters of the name; null for a file that is not a source.
  function sourceName(fileName) {
    var m = /^([^\/\\\x00-\x1f]+)\.trk$/i.exec(fileName);
    if (!m) return null;
    var base = Array.from(m[1]).slice(0, 8).join('');
    return base === '.' || base === '..' ? null : base + '.TRK';
  }

  function upload(files) {
    Array.from(files).forEach(function (file) {
      var name = sourceName(file.name);
      if (name === null) {
        note(file.name + ': solo se suben programas .TRK.');
        return;
      }
      file.arrayBuffer().then(function (buffer) {
        if (folderNames().indexOf(name) >= 0 && !window.confirm('Ya existe ' + name + '. ¿Reemplazarlo?')) return;
        s.FS.writeFile(s.folder + '/' + name, new Uint8Array(buffer));
        note(name + ' subido.');
        settleFiles();
      });
    });
  }

  // Code page 437 bytes as text; line ends stay, other control bytes show by their glyphs.
  function textOf(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; ++i) {
      var b = bytes[i];
      text += b === 13 ? '\r' : b === 10 ? '\n' : String.fromCodePoint(s.glyphs[b]);
    }
    return text;
  }

  // ---- printing ----

  // The print dialog gets the text as the spooler would: every line with its CR LF. Other
  // control bytes are shown by their glyphs, as on the screen.
  function print(bytes) {
    var text = textOf(bytes);
    document.getElementById('print-text').textContent = text;
    s.printed.push(text);
    if (typeof window.print !== 'function') return false;
    window.print();
    return true;
  }

  // ---- start and end ----

  function setNotice(text) { document.getElementById('notice').textContent = text; }

  function init(glyphs) {
    s.glyphs = glyphs;
    s.toCp437 = new Map();
    for (var b = 127; b < 256; ++b) if (!s.toCp437.has(glyphs[b])) s.toCp437.set(glyphs[b], b);
  }

  function ended(code) {
    s.ended = true;
    drawCursor();
    settleFiles();
    setNotice(code === 0 ? 'TARKINO ha terminado. Pulse Intro para empezar de nuevo.'
                         : 'TARKINO ha terminado por un error. Pulse Intro para empezar de nuevo.');
  }

  function setUp() {
    s.text = document.getElementById('text');
    s.picture = document.getElementById('picture');
    s.textContext = s.text.getContext('2d', { alpha: false });
    s.pictureContext = s.picture.getContext('2d', { alpha: false });
    s.textImage = s.textContext.createImageData(TEXT_W, TEXT_H);
    s.pictureImage = s.pictureContext.createImageData(PICTURE_W, PICTURE_H);
    s.textContext.fillStyle = '#000';
    s.textContext.fillRect(0, 0, TEXT_W, TEXT_H);
    s.channel = new MessageChannel();
    s.channel.port1.onmessage = function () {
      var waiters = s.turnWaiters;
      s.turnWaiters = [];
      waiters.forEach(wake);
    };
    layout();
    window.addEventListener('resize', layout);
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('paste', onPaste);
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') onHidden(); else onShown();
    });
    window.addEventListener('pagehide', onHidden);
    window.addEventListener('error', function (e) {
      if (s.ended && e.error && e.error.name === 'ExitStatus') e.preventDefault();
    });
    window.addEventListener('pageshow', function (e) { if (e.persisted) onShown(); });
    setInterval(function () {
      s.cursorOn = !s.cursorOn;
      if (s.textImage && s.started) drawCursor();
    }, BLINK_MS);
    Array.from(document.querySelectorAll('#keys button')).forEach(function (button) {
      // The buttons never take the focus, so typing goes on where it was.
      button.addEventListener('mousedown', function (e) { e.preventDefault(); });
      button.addEventListener('click', function () {
        if (s.ended) { location.reload(); return; }
        var key = button.getAttribute('data-key');
        pushKeys(BUTTON_ONLY[key] !== undefined ? [0, BUTTON_ONLY[key]] : bytesOfKey(key));
      });
    });
    document.getElementById('upload').addEventListener('change', function (e) {
      upload(e.target.files);
      e.target.value = '';
    });
    document.getElementById('download-all').addEventListener('click', downloadAll);
  }

  window.TarkinoPage = {
    init: init,
    presentText: presentText,
    keyWaiting: function () { return s.keys.length > 0; },
    takeKey: function () {
      var key = s.keys.shift();
      if (s.keys.length === 0) s.keyTaken = true;
      return key;
    },
    // The paste whose announcement is next among the keys (its 0 just taken), or null.
    pasteAnnounced: function () { return s.keys[0] === PASTE && s.pastes.length > 0 ? s.pastes[0] : null; },
    takePaste: function () { return s.pastes.shift(); },
    whenKey: function (done) {
      if (s.keys.length > 0) {
        done();
      } else {
        s.sleeping = true;
        s.keyWaiter = done;
      }
    },
    afterOneTurn: afterOneTurn,
    graphicsOpen: graphicsOpen,
    graphicsShow: graphicsShow,
    graphicsClose: graphicsClose,
    print: print,
    startFiles: startFiles
  };

  // What tests read of the page: the 25 rows as text, the picture's state, the folder, the
  // times from a key to the screen that answered it, and what was printed.
  window.TarkinoTest = {
    started: function () { return s.started; },
    waitingForOtherPage: function () { return !!s.waitingForOtherPage; },
    ended: function () { return s.ended; },
    rows: function () {
      var rows = [];
      for (var r = 0; r < ROWS; ++r) {
        var line = '';
        for (var c = 0; c < COLUMNS; ++c) line += String.fromCodePoint(s.glyphs[s.page[(r * COLUMNS + c) * 2]]);
        rows.push(line);
      }
      return rows;
    },
    cursor: function () { return [s.cursor.column, s.cursor.row]; },
    pictureShown: function () { return !s.picture.hidden && s.text.style.visibility === 'hidden'; },
    textShown: function () { return s.picture.hidden && s.text.style.visibility !== 'hidden'; },
    pictureState: function () { return s.pictureTexts; },
    pictureDataUrl: function () { return s.picture.toDataURL('image/png'); },
    // The text page as drawn, without the blinking cursor.
    textDataUrl: function () {
      var canvas = document.createElement('canvas');
      canvas.width = TEXT_W;
      canvas.height = TEXT_H;
      canvas.getContext('2d').putImageData(s.textImage, 0, 0);
      return canvas.toDataURL('image/png');
    },
    files: function () { return folderNames(); },
    readFile: function (name) { return toBase64(s.FS.readFile(s.folder + '/' + name)); },
    synced: function () { return !s.syncing && stampsText(s.synced) === stampsText(fileStamps()); },
    keyToScreenMs: function () { return s.keyToScreenMs.slice(); },
    printed: function () { return s.printed.slice(); },
    scale: function () { return s.scale; }
  };

  window.Module = {
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    // Every end of the program comes here, also while the page keeps the runtime alive; the
    // exception that unwinds the program is expected and not an error of the page.
    // The first wait of the program also comes here, as the end of main() that the runtime
    // sees when the program goes to sleep: that is no end.
    quit: function (code, toThrow) {
      if (!s.sleeping) ended(code);
      throw toThrow;
    },
    onAbort: function () {
      s.ended = true;
      setNotice('TARKINO se ha detenido por un error interno. Pulse Intro para empezar de nuevo.');
    }
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();
})();
