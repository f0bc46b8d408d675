// The page of the browser edition around the program: the text page and the data path picture
// on their canvases with their text for screen readers, the keyboard (a phone's too) and the
// key buttons, the program folder in the browser's storage with its file panel, links that
// carry a program, the help, printing, the rescue when the page is hidden or closed, the
// offline copy, and a read of the screen for tests. The program (tarkino.js) calls it as
// window.TarkinoPage.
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
  var BUTTON_ONLY = { F5: 63, 'Shift-F4': SHIFT_F4 };  // keys only a button gives: the page's F5 reloads
  var PASTE = 0xF0;  // the extended key that announces a paste
  var BOX_BACKGROUND = 7;  // boxes, questions and fields are blue on light grey
  var LINK_LIMIT = 65536;  // characters of a link's program text, encoded
  var NAME_LENGTH = 8;     // the name prompt names the files by their first 8 characters
  var PACK_FILE_LIMIT = 1 << 20;  // bytes of one file of an exercise pack
  var PACK_LIMIT = 200;           // files of one exercise pack
  var PACK_INDEX = 'indice.txt';  // the list of a pack's files, in its folder beside the page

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
    printed: [],
    printingProgram: false,   // the print dialog is F1's, not the browser's own Ctrl-P
    readerRows: [],           // the 25 rows as the screen reader's text has them
    lastBox: '', lastRegisters: null, lastErrors: {},
    lastKeyWasEscape: false,
    screenKind: '',
    composing: false,
    announcements: []
  };

  // ---- the screen ----

  // The screen takes the width of its area (and no more than the window's height): whole factors
  // of device pixels where one comes near that, so every pixel of the font keeps one size;
  // otherwise the nearest size that fits, drawn without smoothing.
  function layout() {
    var area = document.getElementById('screen-area');
    var ratio = window.devicePixelRatio || 1;
    var fit = Math.min(area.clientWidth / TEXT_W, Math.max(120, window.innerHeight - 16) / TEXT_H);
    var whole = Math.floor(fit * ratio);
    s.scale = whole >= 1 && whole >= 0.85 * fit * ratio ? whole / ratio : fit;
    var cssW = TEXT_W * s.scale, cssH = TEXT_H * s.scale;
    var screen = document.getElementById('screen');
    screen.style.width = cssW + 'px';
    s.text.style.width = cssW + 'px';
    s.text.style.height = cssH + 'px';
    s.picture.style.width = cssW + 'px';
    s.picture.style.height = PICTURE_H * s.scale + 'px';
    s.picture.style.top = (TEXT_H - PICTURE_H) / 2 * s.scale + 'px';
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
    readScreen();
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
    document.getElementById('screen-text').hidden = true;
    document.getElementById('picture-text').hidden = false;
  }
  // The reader gets the picture as its phase, its active signals and its values.
  function graphicsShow(heap, pixels, texts, reading) {
    s.pictureImage.data.set(heap.subarray(pixels, pixels + PICTURE_W * PICTURE_H * 4));
    s.pictureContext.putImageData(s.pictureImage, 0, 0);
    s.pictureTexts = textOf(texts);
    var words = textOf(reading);
    document.getElementById('picture-text').textContent = words;
    announce(words);
  }
  function graphicsClose() {
    s.picture.hidden = true;
    s.text.style.visibility = '';
    document.getElementById('picture-text').hidden = true;
    document.getElementById('screen-text').hidden = false;
  }

  // ---- the screen for screen readers ----

  function rowText(r) {
    var line = '';
    for (var c = 0; c < COLUMNS; ++c) line += String.fromCodePoint(s.glyphs[s.page[(r * COLUMNS + c) * 2]]);
    return line;
  }

  function isFrame(ch) {
    var code = ch.codePointAt(0);
    return code >= 0x2500 && code <= 0x257F;
  }

  // The text of the cells on the boxes' light grey, frames left out: the box, question or
  // field that is open, line by line.
  function boxText() {
    var lines = [];
    for (var r = 0; r < ROWS; ++r) {
      var line = '';
      for (var c = 0; c < COLUMNS; ++c) {
        var at = (r * COLUMNS + c) * 2;
        if (((s.page[at + 1] >> 4) & 7) !== BOX_BACKGROUND) continue;
        var ch = String.fromCodePoint(s.glyphs[s.page[at]]);
        line += isFrame(ch) ? ' ' : ch;
      }
      line = line.replace(/\s+/g, ' ').trim();
      if (line !== '') lines.push(line);
    }
    return lines.join(' ');
  }

  function registersOf(rows) {
    var line = rows.find(function (r) { return r.indexOf('Registros') >= 0; });
    if (!line) return null;
    var cp = /CP :\s*(\d+)/.exec(line), a = /\bA :\s*(\d+)/.exec(line);
    return cp && a ? { CP: cp[1], A: a[1] } : null;
  }

  // The editor, the simulator with a program, or neither (the welcome, the name prompt).
  function kindOf(rows) {
    if (rows[ROWS - 1].indexOf('-ENSAMBLA') >= 0) return 'editor';
    if (/Programa : \S/.test(rows[ROWS - 1])) return 'simulator';
    return 'start';
  }

  function announce(text) {
    if (text === '') return;
    s.announcements.push(text);
    var region = document.getElementById('announce');
    // A new node each time, so that the same words said twice are said again.
    var item = document.createElement('p');
    item.textContent = text;
    while (region.firstChild) region.removeChild(region.firstChild);
    region.appendChild(item);
  }

  // After every screen: the rows' text, and in the live region what appeared: a box, a
  // question or an error, or the registers that changed.
  function readScreen() {
    var rows = [];
    for (var r = 0; r < ROWS; ++r) rows.push(rowText(r));
    var reader = document.getElementById('screen-text');
    if (reader.childNodes.length !== ROWS) {
      while (reader.firstChild) reader.removeChild(reader.firstChild);
      for (var i = 0; i < ROWS; ++i) reader.appendChild(document.createElement('div'));
      s.readerRows = [];
    }
    for (var j = 0; j < ROWS; ++j) {
      var shown = rows[j].replace(/\s+$/, '');
      if (s.readerRows[j] !== shown) {
        reader.childNodes[j].textContent = shown;
        s.readerRows[j] = shown;
      }
    }
    var said = [];
    var box = boxText();
    if (box !== s.lastBox && box !== '') said.push(box);
    s.lastBox = box;
    var errors = {};
    rows.forEach(function (row) {
      if (row.indexOf('*** ERROR ***') < 0) return;
      var text = row.trim();
      errors[text] = true;
      if (!s.lastErrors[text]) said.push(text);
    });
    s.lastErrors = errors;
    var registers = registersOf(rows);
    if (registers && s.lastRegisters) {
      ['CP', 'A'].forEach(function (name) {
        if (registers[name] !== s.lastRegisters[name]) {
          said.push(name + ': ' + s.lastRegisters[name] + ' \u2192 ' + registers[name]);
        }
      });
    }
    s.lastRegisters = registers;
    if (said.length > 0) announce(said.join('. '));
    var kind = kindOf(rows);
    if (kind !== s.screenKind) {
      s.screenKind = kind;
      showHelpFor(kind);
    }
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

  // Keys go to the program unless the focus is on one of the page's own controls (a button,
  // the link's field), which keep theirs. Esc then Tab, or Shift-Tab, leave the screen.
  function keysAreTheProgramsAt(target) {
    if (!target || target === document.body || target === document.documentElement) return true;
    if (target.id === 'typing') return true;
    return !/^(BUTTON|INPUT|TEXTAREA|SELECT|A|SUMMARY|LABEL)$/.test(target.tagName);
  }

  function leaveScreen(forward) {
    var typing = document.getElementById('typing');
    if (forward) {
      document.querySelector('#keys button').focus();
    } else {
      var controls = Array.from(document.querySelectorAll('button, input:not([type=file]), summary, [tabindex]'))
        .filter(function (c) { return c !== typing && !c.disabled && c.offsetParent !== null; });
      if (controls.length > 0) controls[controls.length - 1].focus(); else typing.blur();
    }
  }

  function onKeyDown(e) {
    if (!s.started || e.isComposing || s.composing) return;
    if (!keysAreTheProgramsAt(e.target)) return;
    if (s.ended) {
      if (e.key === 'Enter') location.reload();
      return;
    }
    var altGraph = e.getModifierState && e.getModifierState('AltGraph');
    // Ctrl-Z and Ctrl-Y are the editor's undo and redo, as in the terminal.
    var undoKey = { z: 26, y: 25 }[String(e.key).toLowerCase()];
    if (e.ctrlKey && !e.metaKey && !e.altKey && !altGraph && undoKey !== undefined) {
      e.preventDefault();
      pushKeys([undoKey], e.timeStamp);
      return;
    }
    // Browser shortcuts (copy, paste, reload, closing the tab) stay the browser's.
    if ((e.ctrlKey || e.metaKey || e.altKey) && !altGraph) return;
    var afterEscape = s.lastKeyWasEscape;
    s.lastKeyWasEscape = e.key === 'Escape';
    // Shift-Tab moves the focus back, out of the screen, to the page's last control.
    if (e.key === 'Tab' && e.shiftKey) {
      e.preventDefault();
      leaveScreen(false);
      return;
    }
    if (e.key === 'Tab' && afterEscape) {
      e.preventDefault();
      leaveScreen(true);
      return;
    }
    var bytes = e.key === 'F4' && e.shiftKey ? [0, SHIFT_F4] : bytesOfKey(e.key);
    if (bytes.length === 0 && SCAN[e.key] === undefined) return;
    // F1 help, F3 find, Backspace, Tab and the arrows would act on the browser.
    e.preventDefault();
    pushKeys(bytes, e.timeStamp);
  }

  function textBytes(text) {
    var bytes = [];
    Array.from(text).forEach(function (ch) {
      if (ch === '\n') { bytes.push(PLAIN.Enter); return; }
      var b = cp437Of(ch.codePointAt(0));
      if (b >= 0) bytes.push(b);
    });
    return bytes;
  }

  // What a phone's keyboard or an input method types reaches the field, not the key events:
  // its text is taken from there, a composition when it is done.
  function onBeforeInput(e) {
    if (!s.started) return;
    var type = e.inputType;
    if (type === 'deleteContentBackward') {
      e.preventDefault();
      pushKeys([PLAIN.Backspace]);
    } else if (type === 'insertLineBreak' || type === 'insertParagraph') {
      e.preventDefault();
      if (s.ended) location.reload(); else pushKeys([PLAIN.Enter]);
    }
  }
  // The field keeps one blank before its caret: some phone keyboards send no Backspace at
  // all in an empty field.
  function resetTyping(typing) {
    typing.value = ' ';
    typing.setSelectionRange(1, 1);
  }
  function onInput(e) {
    var typing = e.target;
    if (s.composing || e.isComposing) return;
    if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText') {
      pushKeys(textBytes(e.data || ''));
    }
    resetTyping(typing);
  }
  function onCompositionEnd(e) {
    s.composing = false;
    pushKeys(textBytes(e.data || ''));
    resetTyping(e.target);
  }

  // A paste reaches the program whole, as the terminal's bracketed paste does: its text
  // waits here, announced among the keys by 0 and the paste's code.
  function onPaste(e) {
    if (!s.started || s.ended || !keysAreTheProgramsAt(e.target)) return;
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
      // An older record, of files the storage has taken since, must not outlive this one:
      // the next visit would put back a file deleted meanwhile.
      if (any) localStorage.setItem(PENDING_KEY, JSON.stringify(pending));
      else localStorage.removeItem(PENDING_KEY);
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
      keepStorage();
      wake(function () { done(true); });
      // After the program's first screen, so that the question comes over the page.
      setTimeout(openLinkedProgram, 0);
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

  function fileButton(label, what, name, action) {
    var button = document.createElement('button');
    button.type = 'button';
    button.textContent = label;
    button.title = what + ' ' + name;
    button.setAttribute('aria-label', what + ' ' + name);
    button.addEventListener('click', action);
    return button;
  }

  function renderFileList() {
    var list = document.getElementById('file-list');
    while (list.firstChild) list.removeChild(list.firstChild);
    folderNames().forEach(function (n) {
      var item = document.createElement('li');
      var name = document.createElement('span');
      name.textContent = n;
      item.appendChild(name);
      item.appendChild(fileButton('Descargar', 'Descargar', n, function () { downloadOne(n); }));
      if (/\.(TRK|CAS)$/i.test(n)) {
        item.appendChild(fileButton('UTF-8', 'Descargar en UTF-8', n, function () { downloadUtf8(n); }));
      }
      if (/\.TRK$/i.test(n)) item.appendChild(fileButton('Enlace', 'Enlace para compartir', n, function () { shareLink(n); }));
      item.appendChild(fileButton('Borrar', 'Borrar', n, function () { deleteFile(n); }));
      list.appendChild(item);
    });
  }

  function deleteFile(name) {
    if (!window.confirm('¿Borrar ' + name + '? No se podrá recuperar.')) return;
    try {
      s.FS.unlink(s.folder + '/' + name);
      note(name + ' borrado.');
    } catch (e) {
      note('No se pudo borrar ' + name + '.');
    }
    settleFiles();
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

  // A copy for today's editors: the code page 437 letters in UTF-8, every byte below 128 (line
  // ends, tabs, the Ctrl-Z of an old editor) as it is. NAME.utf8.TRK uploads as NAME.TRK again.
  function utf8Copy(bytes) {
    var out = [];
    for (var i = 0; i < bytes.length; ++i) {
      var b = bytes[i];
      if (b < 128) { out.push(b); continue; }
      var c = s.glyphs[b];
      if (c < 0x800) out.push(0xC0 | (c >> 6), 0x80 | (c & 63));
      else out.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    return new Uint8Array(out);
  }

  function utf8Name(name) { return name.replace(/(\.[^.]*)$/, '.utf8$1'); }

  function downloadUtf8(name) {
    try {
      offerDownload(utf8Name(name), utf8Copy(s.FS.readFile(s.folder + '/' + name)), 'text/plain;charset=utf-8');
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

  // The name an uploaded source (or the cases file that V checks it with, NAME.CAS beside it)
  // takes in the folder: one the name prompt can type, since the program opens NAME.TRK by the
  // first 8 characters typed there. Accents go to their plain
  // letters, blanks, dots and other characters the prompt does not take are left out, and a
  // longer name keeps its closing digits (PRACTICA01 becomes PRACTI01); null for a file that
  // is neither.
  function sourceName(fileName) {
    var m = /^([^\/\\]*)\.(trk|cas)$/i.exec(fileName);
    if (!m) return null;
    // The UTF-8 copy of a download (NAME.utf8.TRK, or NAME.utf8 (1).TRK from the browser) comes
    // back as the file it was made from.
    var base = m[1].replace(/\.utf8(\s*\(\d+\))?$/i, '').normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    base = Array.from(base).filter(function (ch) {
      var code = ch.codePointAt(0);
      return code >= 33 && code <= 126 && ch !== '.' && ch !== '/' && ch !== '\\';
    }).join('');
    if (base.length > NAME_LENGTH) {
      var parts = /^(.*\D)(\d{1,7})$/.exec(base);
      base = parts ? parts[1].slice(0, NAME_LENGTH - parts[2].length) + parts[2] : base.slice(0, NAME_LENGTH);
    }
    return (base === '' ? 'PROGRAMA' : base) + '.' + m[2].toUpperCase();
  }

  // Another name for a second file of the same batch that came to the same name: its last
  // characters become a number.
  function freeName(name, taken) {
    var dot = name.lastIndexOf('.');
    var base = name.slice(0, dot), suffix = name.slice(dot);
    for (var n = 2; ; ++n) {
      var tail = String(n);
      var candidate = base.slice(0, NAME_LENGTH - tail.length) + tail + suffix;
      if (taken.indexOf(candidate) < 0) return candidate;
    }
  }

  // Stores `bytes` as `name`, asking first when a file of that name is there with other
  // content; gives the note for the summary.
  function storeAsked(name, bytes, from) {
    var path = s.folder + '/' + name;
    if (folderNames().indexOf(name) >= 0) {
      var old = s.FS.readFile(path);
      if (old.length === bytes.length && old.every(function (b, i) { return b === bytes[i]; })) {
        return from + ': ya está como ' + name + '.';
      }
      if (!window.confirm('Ya existe ' + name + '. ¿Reemplazarlo por ' + from + '?')) {
        return from + ': no se ha subido (ya existe ' + name + ').';
      }
      s.FS.writeFile(path, bytes);
      return from + ' \u2192 ' + name + ' (reemplazado)';
    }
    s.FS.writeFile(path, bytes);
    return from + ' \u2192 ' + name;
  }

  var NOT_A_SOURCE = 'solo se suben programas .TRK, casos .CAS y paquetes .zip.';

  function isZip(name) { return /\.zip$/i.test(name); }

  // What one chosen file brings, as items { from, name, bytes } or { from, error }: a source or
  // a cases file itself, an archive each of its files (the folders inside it left out of the
  // names, as the files of a pack are all for the one folder).
  function itemsOf(file, buffer) {
    if (buffer === null) return [{ from: file.name, error: 'no se pudo leer.' }];
    if (!isZip(file.name)) return [{ from: file.name, name: file.name, bytes: new Uint8Array(buffer) }];
    return TarkinoZip.read(new Uint8Array(buffer), s.glyphs).then(function (archive) {
      if (archive.error) return [{ from: file.name, error: archive.error + '.' }];
      var items = [];
      archive.entries.forEach(function (e) {
        var base = e.name.split(/[\/\\]/).pop();
        // What an archiver adds of its own: macOS's resource forks, hidden files.
        if (base === '' || base[0] === '.' || /^__MACOSX[\/\\]/.test(e.name)) return;
        var from = file.name + ': ' + e.name;
        items.push(e.error ? { from: from, error: e.error + '.' } : { from: from, name: base, bytes: e.bytes });
      });
      return items.length > 0 ? items : [{ from: file.name, error: 'no trae ningún fichero.' }];
    });
  }

  // Stores a batch's items one by one under names the prompt can type, asking before any file
  // is replaced, and says them all in one summary under the title made from how many came in.
  function storeBatch(items, title) {
    var lines = [], batch = [];
    items.forEach(function (item) {
      if (item.error) { lines.push(item.from + ': ' + item.error); return; }
      var name = sourceName(item.name);
      if (name === null) { lines.push(item.from + ': ' + NOT_A_SOURCE); return; }
      if (batch.indexOf(name) >= 0) name = freeName(name, batch.concat(folderNames()));
      batch.push(name);
      lines.push(storeAsked(name, item.bytes, item.from));
    });
    var stored = lines.filter(function (l) { return l.indexOf('\u2192') >= 0; }).length;
    note(title(stored) + ':\n' + lines.join('\n'));
    settleFiles();
  }

  // A batch of files (chosen or dropped), all read first, then stored one by one and said in
  // one summary.
  function upload(files) {
    files = Array.from(files);
    if (files.length === 0) return;
    Promise.all(files.map(function (file) {
      if (sourceName(file.name) === null && !isZip(file.name)) return [{ from: file.name, error: NOT_A_SOURCE }];
      return file.arrayBuffer().catch(function () { return null; }).then(function (buffer) {
        return itemsOf(file, buffer);
      });
    })).then(function (lists) {
      storeBatch([].concat.apply([], lists), function (stored) {
        return (stored === 1 ? '1 programa subido' : stored + ' programas subidos') +
               ' (ábralo por el nombre de la derecha)';
      });
    });
  }

  // ---- a teacher's exercise pack ----

  // A folder beside the page (letters, digits, - and _) holding .TRK templates and .CAS cases,
  // with indice.txt naming them one a line (blank lines and lines from # on left out). The
  // link index.html#ejercicios=FOLDER brings them all into the student's folder after one
  // question; a file the student has with other content is replaced only when the student says
  // so. Gives whether the address was such a link.
  function openPackLink() {
    if (!/^#ejercicios=/.test(location.hash)) return false;
    var m = /^#ejercicios=([A-Za-z0-9_-]{1,64})$/.exec(location.hash);
    history.replaceState(null, '', location.href.split('#')[0]);
    if (!m) note('El enlace no nombra un paquete de ejercicios que se pueda abrir.');
    else openPack(m[1]);
    return true;
  }

  function fetchBytes(url) {
    // Each time from the server: the teacher may have changed the pack since.
    return fetch(url, { cache: 'no-cache', credentials: 'same-origin' }).then(function (r) {
      if (!r.ok) throw new Error(String(r.status));
      return r.arrayBuffer();
    }).then(function (buffer) { return new Uint8Array(buffer); });
  }

  function openPack(folder) {
    var title = function (stored) {
      return 'Ejercicios de ' + folder + ': ' +
             (stored === 1 ? '1 fichero añadido' : stored + ' ficheros añadidos') + ' (ábralos por el nombre de la derecha)';
    };
    fetchBytes(folder + '/' + PACK_INDEX).then(function (index) {
      var names = new TextDecoder('utf-8').decode(index).split(/\r?\n/).map(function (line) {
        return line.replace(/#.*/, '').trim();
      }).filter(function (line) { return line !== ''; });
      var items = [], wanted = [];
      names.forEach(function (n) {
        if (/[\/\\]/.test(n) || sourceName(n) === null) items.push({ from: folder + '/' + n, error: 'no es un programa .TRK ni un caso .CAS.' });
        else if (wanted.length >= PACK_LIMIT) items.push({ from: folder + '/' + n, error: 'el paquete trae demasiados ficheros.' });
        else { items.push(null); wanted.push(n); }
      });
      if (wanted.length === 0) {
        note('El paquete de ejercicios ' + folder + ' no trae programas .TRK ni casos .CAS.');
        return;
      }
      if (!window.confirm('El enlace trae los ejercicios de ' + folder + ': ' + wanted.join(', ') +
                          '. ¿Añadirlos a sus programas?')) {
        note('No se han añadido los ejercicios de ' + folder + '.');
        return;
      }
      Promise.all(wanted.map(function (n) {
        var from = folder + '/' + n;
        return fetchBytes(folder + '/' + encodeURIComponent(n)).then(function (bytes) {
          return bytes.length > PACK_FILE_LIMIT ? { from: from, error: 'demasiado grande.' }
                                                : { from: from, name: n, bytes: bytes };
        }, function () { return { from: from, error: 'no se pudo traer.' }; });
      })).then(function (got) {
        storeBatch(items.map(function (item) { return item || got.shift(); }), title);
      });
    }, function () {
      note('No se pudo traer el paquete de ejercicios ' + folder + ' (' + folder + '/' + PACK_INDEX + ').');
    });
  }

  // ---- programs in links ----

  function toBase64Url(bytes) { return toBase64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, ''); }

  // Only text: no control bytes but TAB, CR, LF and the Ctrl-Z that ends a text.
  function isText(bytes) {
    for (var i = 0; i < bytes.length; ++i) {
      var b = bytes[i];
      if (b < 32 && b !== 9 && b !== 10 && b !== 13 && b !== 26) return false;
    }
    return true;
  }

  // The program's text goes in the fragment, which the browser never sends to a server.
  function shareLink(name) {
    var bytes;
    try { bytes = s.FS.readFile(s.folder + '/' + name); } catch (e) { note('No se pudo leer ' + name + '.'); return; }
    var text = toBase64Url(bytes);
    if (text.length > LINK_LIMIT) { note(name + ' es demasiado largo para un enlace.'); return; }
    var link = location.href.split('#')[0] + '#programa=' + encodeURIComponent(name.replace(/\.TRK$/i, '')) +
               '&texto=' + text;
    var share = document.getElementById('share');
    share.hidden = false;
    document.getElementById('share-label').textContent = 'Enlace que trae ' + name + ':';
    var field = document.getElementById('share-link');
    field.value = link;
    field.focus();
    field.select();
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(function () {
        note('Enlace de ' + name + ' copiado.');
      }, function () { note('Copie el enlace de ' + name + '.'); });
    }
  }

  // A link's fragment is outside data: a name the prompt can type, text of limited length,
  // and the question before anything is added.
  function openLinkedProgram() {
    if (openPackLink()) return;
    var hash = location.hash;
    if (!/^#programa=/.test(hash)) return;
    if (hash.length > LINK_LIMIT + 100) hash = '';
    history.replaceState(null, '', location.href.split('#')[0]);
    var m = /^#programa=([^&]{1,64})&texto=([A-Za-z0-9_-]{0,65536})$/.exec(hash);
    var bytes = null, name = null;
    if (m) {
      try {
        name = sourceName(decodeURIComponent(m[1]) + '.trk');
        bytes = fromBase64(m[2].replace(/-/g, '+').replace(/_/g, '/'));
      } catch (e) {
        bytes = null;
      }
    }
    if (name === null || bytes === null || !isText(bytes)) {
      note('El enlace no trae un programa que se pueda abrir.');
      return;
    }
    if (!window.confirm('El enlace trae el programa ' + name + '. ¿Añadirlo a sus programas?')) {
      note('No se ha añadido ' + name + '.');
      return;
    }
    note(storeAsked(name, bytes, 'El enlace'));
    settleFiles();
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
    s.printingProgram = true;
    try { window.print(); } finally { s.printingProgram = false; }
    return true;
  }

  // The browser's own print (Ctrl-P) prints the screen's text as it is.
  function onBeforePrint() {
    if (s.printingProgram || !s.glyphs) return;
    var rows = [];
    for (var r = 0; r < ROWS; ++r) rows.push(rowText(r).replace(/\s+$/, ''));
    document.getElementById('print-text').textContent = rows.join('\n') + '\n';
  }

  // ---- help ----

  var HELP_TITLES = {
    simulator: 'Teclas del simulador', editor: 'Teclas del editor', language: 'El lenguaje y sus errores'
  };

  // The help comes from the manual pages, made into data at build time (tarkino-help.js).
  function renderHelp() {
    var body = document.getElementById('help-body');
    var help = window.TarkinoHelp;
    var intro = [
      '<RC> en la pantalla es la tecla Intro (Enter).',
      'F1 abre el diálogo de impresión del navegador; Ctrl-P imprime la pantalla tal como está.',
      'Pulse sobre la pantalla para escribir en ella (en un teléfono se abre el teclado); los botones bajo la pantalla dan las teclas que faltan.',
      'Esc y después Tab lleva el foco fuera de la pantalla, a los botones; Mayúsculas-Tab también.'
    ];
    intro.forEach(function (text) {
      var p = document.createElement('p');
      p.textContent = text;
      body.appendChild(p);
    });
    if (!help) return;
    help.sections.forEach(function (section) {
      var details = document.createElement('details');
      details.setAttribute('data-help', section.id);
      var summary = document.createElement('summary');
      summary.textContent = HELP_TITLES[section.id] || section.title;
      details.appendChild(summary);
      var list = null;
      section.blocks.forEach(function (block) {
        if (block.term === undefined) {
          list = null;
          var p = document.createElement('p');
          p.textContent = block.text;
          details.appendChild(p);
          return;
        }
        if (!list) { list = document.createElement('dl'); details.appendChild(list); }
        var dt = document.createElement('dt'), dd = document.createElement('dd');
        dt.textContent = block.term;
        dd.textContent = block.text;
        list.appendChild(dt);
        list.appendChild(dd);
      });
      body.appendChild(details);
    });
  }

  // The keys of the screen in use stand open.
  function showHelpFor(kind) {
    Array.from(document.querySelectorAll('#help details')).forEach(function (d) {
      var id = d.getAttribute('data-help');
      if (id === 'simulator' || id === 'editor') d.open = id === kind || (kind === 'start' && id === 'simulator');
    });
  }

  // ---- keeping the files, and the page offline ----

  function keepStorage() {
    var say = function (kept) {
      document.getElementById('storage-note').textContent = kept
        ? 'El navegador ha aceptado guardar estos programas aunque le falte espacio.'
        : 'El navegador no ha aceptado guardar estos programas para siempre: si le falta espacio, puede borrarlos. Descárguelos para guardarlos.';
    };
    if (!navigator.storage || !navigator.storage.persist) { say(false); return; }
    navigator.storage.persist().then(say, function () { say(false); });
  }

  // A service worker keeps a copy of the page: it opens again without the network. A new
  // version is fetched in the background and used at the next visit.
  function startOffline() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    var hadOne = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.register('tarkino-sw.js').then(function (registration) {
      registration.addEventListener('updatefound', function () {
        var worker = registration.installing;
        if (!worker || !hadOne) return;
        worker.addEventListener('statechange', function () {
          if (worker.state === 'activated') {
            document.getElementById('page-note').textContent =
              'Hay una versión nueva de TARKINO: se usará la próxima vez que abra la página.';
          }
        });
      });
    }, function () { /* no offline copy: the page works as it is */ });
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
      // The buttons never take the focus, so typing goes on where it was (and a phone's
      // keyboard stays open).
      button.addEventListener('mousedown', function (e) { e.preventDefault(); });
      button.addEventListener('touchstart', function (e) { e.preventDefault(); button.click(); }, { passive: false });
      button.addEventListener('click', function () {
        if (s.ended) { location.reload(); return; }
        var key = button.getAttribute('data-key');
        // In the simulator Del acts as S and leaves: asked first, as leaving is elsewhere.
        if (key === 'Delete' && s.screenKind === 'simulator' &&
            !window.confirm('Supr en el simulador es Salir: termina la simulación. ¿Salir?')) return;
        pushKeys(BUTTON_ONLY[key] !== undefined ? [0, BUTTON_ONLY[key]] : bytesOfKey(key));
      });
    });
    var typing = document.getElementById('typing');
    typing.addEventListener('beforeinput', onBeforeInput);
    typing.addEventListener('focus', function () { resetTyping(typing); });
    typing.addEventListener('input', onInput);
    typing.addEventListener('compositionstart', function () { s.composing = true; });
    typing.addEventListener('compositionend', onCompositionEnd);
    window.addEventListener('beforeprint', onBeforePrint);
    window.addEventListener('hashchange', function () { if (s.started) openLinkedProgram(); });
    // Files dropped anywhere on the page are uploaded.
    document.addEventListener('dragover', function (e) {
      if (!e.dataTransfer || Array.from(e.dataTransfer.types).indexOf('Files') < 0) return;
      e.preventDefault();
      document.body.classList.add('dropping');
    });
    document.addEventListener('dragleave', function () { document.body.classList.remove('dropping'); });
    document.addEventListener('drop', function (e) {
      document.body.classList.remove('dropping');
      if (!e.dataTransfer || e.dataTransfer.files.length === 0) return;
      e.preventDefault();
      if (s.started) upload(e.dataTransfer.files);
    });
    renderHelp();
    startOffline();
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
      for (var r = 0; r < ROWS; ++r) rows.push(rowText(r));
      return rows;
    },
    announcements: function () { return s.announcements.slice(); },
    uploadName: sourceName,
    offlineReady: function () { return !!(navigator.serviceWorker && navigator.serviceWorker.controller); },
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
    remove: function (name) { s.FS.unlink(s.folder + '/' + name); settleFiles(); },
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
