// The browser side of the web backend: what the C++ program calls on the page. The page's
// own script (tarkino-page.js) holds the canvases, the key queue and the file panel as
// window.TarkinoPage; these functions hand it the program's pixels and wait on it.
mergeInto(LibraryManager.library, {
  tarkino_web_init: function (glyphs) {
    var table = [];
    for (var i = 0; i < 256; ++i) table.push(HEAPU32[(glyphs >> 2) + i]);
    window.TarkinoPage.init(table);
  },

  tarkino_web_present_text: function (pixels, firstRow, lastRow, page, column, row, colour) {
    window.TarkinoPage.presentText(HEAPU8, pixels, firstRow, lastRow, page, column, row, colour);
  },

  tarkino_web_key_waiting: function () {
    return window.TarkinoPage.keyWaiting() ? 1 : 0;
  },

  tarkino_web_take_key: function () {
    return window.TarkinoPage.takeKey();
  },

  tarkino_web_paste_size: function () {
    var text = window.TarkinoPage.pasteAnnounced();
    return text === null ? -1 : lengthBytesUTF8(text);
  },

  tarkino_web_take_paste: function (utf8, size) {
    var text = window.TarkinoPage.takePaste();
    // The buffer holds size bytes; stringToUTF8 also writes the terminating zero, which the
    // string's own last byte has room for only when size is 0, so it writes into a copy.
    var bytes = new Uint8Array(size + 1);
    stringToUTF8Array(text, bytes, 0, size + 1);
    HEAPU8.set(bytes.subarray(0, size), utf8);
  },

  // Sleeps until a key is in the queue.
  tarkino_web_wait_key: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      window.TarkinoPage.whenKey(function () { wakeUp(0); });
    });
  },

  // Gives the browser one turn of its event loop (events, drawing), without the clamping of
  // timers.
  tarkino_web_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      window.TarkinoPage.afterOneTurn(function () { wakeUp(0); });
    });
  },

  tarkino_web_graphics_open: function () {
    window.TarkinoPage.graphicsOpen();
  },

  tarkino_web_graphics_show: function (pixels, texts, length, reading, readingLength) {
    window.TarkinoPage.graphicsShow(HEAPU8, pixels, HEAPU8.slice(texts, texts + length),
                                    HEAPU8.slice(reading, reading + readingLength));
  },

  tarkino_web_graphics_close: function () {
    window.TarkinoPage.graphicsClose();
  },

  tarkino_web_print: function (text, length) {
    return window.TarkinoPage.print(HEAPU8.slice(text, text + length)) ? 1 : 0;
  },

  // Mounts the program folder from the browser's storage; 1 when it is there.
  tarkino_web_start_files__deps: ['$FS', '$IDBFS'],
  tarkino_web_start_files: function (folder) {
    var path = UTF8ToString(folder);
    return Asyncify.handleSleep(function (wakeUp) {
      window.TarkinoPage.startFiles(FS, IDBFS, path, function (ok) { wakeUp(ok ? 1 : 0); });
    });
  },
});
