// Glue between the page and the game's runtime: the C++ side knows none of it.

// PhysFS finds the program's folder through /proc/self/exe, which the
// browser's file system lacks; the game lives at the root, beside data.dat.
Module.preRun = (Module.preRun || []).concat(function () {
  FS.symlink('/morvadel', '/proc/self/exe');
});

Module.canvas = document.getElementById('canvas');

Module.morvadelFailed = false;

// Says in plain words on the page why the game cannot run; the details are in
// the console.
Module.morvadelFail = function (reason, detail) {
  if (Module.morvadelFailed)
    return;
  Module.morvadelFailed = true;
  var status = document.getElementById('status');
  status.textContent = '';
  var first = document.createElement('strong');
  first.textContent = 'Morvadel could not start. ';
  status.appendChild(first);
  status.appendChild(document.createTextNode(reason));
  if (detail) {
    var more = document.createElement('small');
    more.textContent = ' (' + detail + ')';
    status.appendChild(more);
  }
  status.className = 'failed';
  status.hidden = false;
};

// Start-up reports a failed step on the standard error stream and ends.
var morvadelStartupReasons = [
  [/display/, 'This browser could not give it WebGL graphics.'],
  [/audio|sample/, 'This browser could not give it sound.'],
  [/./, 'Its data file is missing or damaged: reload the page, and if this stays, the site needs repairing.'],
];
Module.printErr = function (text) {
  console.error(text);
  if (/^failed to/.test(text)) {
    for (var i = 0; i < morvadelStartupReasons.length; i++) {
      if (morvadelStartupReasons[i][0].test(text)) {
        Module.morvadelFail(morvadelStartupReasons[i][1], text);
        break;
      }
    }
  }
};
Module.print = function (text) {
  console.log(text);
};

Module.onAbort = function (what) {
  Module.morvadelFail(typeof WebAssembly !== 'object'
    ? 'This browser cannot run WebAssembly.'
    : 'A file of the game could not be loaded or run.', String(what));
};

// The data file's download throws from a network callback, outside the runtime.
window.addEventListener('error', function (event) {
  Module.morvadelFail('A file of the game could not be loaded.', event.message);
});

Module.setStatus = function (text) {
  if (Module.morvadelFailed)
    return;
  var status = document.getElementById('status');
  var progress = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
  status.textContent = progress
    ? 'Loading… ' + Math.round(100 * progress[1] / progress[2]) + ' %'
    : 'Loading…';
};

Module.postRun = (Module.postRun || []).concat(function () {
  if (!Module.morvadelFailed)
    document.getElementById('status').hidden = true;
});
