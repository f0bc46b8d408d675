// The benchmark page: gives the benchmark its turns of the browser and shows what it prints;
// the median's line is also put in #result, above the log, when the benchmark ends.
'use strict';

(function () {
  var channel = new MessageChannel(), waiters = [];
  channel.port1.onmessage = function () {
    var w = waiters;
    waiters = [];
    w.forEach(function (f) { f(); });
  };
  window.TarkinoPage = {
    afterOneTurn: function (done) { waiters.push(done); channel.port2.postMessage(0); }
  };
  function log(text) {
    document.getElementById('log').textContent += text + '\n';
    if (/^median:/.test(text)) document.getElementById('result').textContent = text;
  }
  window.Module = { print: log, printErr: log };
})();
