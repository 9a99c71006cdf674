// Glue between the page and the game's runtime: the C++ side knows none of it.

// PhysFS finds the program's folder through /proc/self/exe, which the
// browser's file system lacks; the game lives at the root, beside data.dat.
Module.preRun = (Module.preRun || []).concat(function () {
  FS.symlink('/morvadel', '/proc/self/exe');
});

Module.canvas = document.getElementById('canvas');

// The game's sound output, which the page (page.js) resumes on the
// player's gestures: SDL's, created when the game installs its audio.
Module['morvadelAudio'] = function () {
  return Module['SDL2'] && Module['SDL2'].audioContext;
};

// The page (page.js) says in plain words why the game cannot run; the
// exact start-up message goes to the console.
function morvadelReport(reason, detail) {
  if (window['morvadelFail'])
    window['morvadelFail'](reason, detail);
}
Module.morvadelFailed = function () {
  return Boolean(window['morvadelFailed'] && window['morvadelFailed']());
};

// Start-up reports a failed step on the standard error stream and ends.
var morvadelNoWebGL = 'This browser could not give it WebGL graphics.';
var morvadelDamaged = ': reload the page, and if this stays, the site needs repairing.';
var morvadelStartupReasons = [
  [/wasm/, 'Its program file (morvadel.wasm) is missing or damaged' + morvadelDamaged],
  [/^failed to load \S+ image/, 'A picture in its data file (morvadel.data) is damaged' + morvadelDamaged],
  [/ttf font/, 'Its font could not be read: its data file (morvadel.data) is missing or damaged' + morvadelDamaged],
  [/audio clip/, 'Its music could not be read: its data file (morvadel.data) is damaged' + morvadelDamaged],
  [/display/, morvadelNoWebGL],
  [/audio|sample/, 'This browser could not give it sound.'],
  [/./, 'Its data file (morvadel.data) is missing or damaged' + morvadelDamaged],
];
Module.printErr = function (text) {
  console.error(text);
  if (/^failed to/.test(text)) {
    for (var i = 0; i < morvadelStartupReasons.length; i++) {
      if (morvadelStartupReasons[i][0].test(text)) {
        morvadelReport(morvadelStartupReasons[i][1], text);
        break;
      }
    }
  }
};
Module.print = function (text) {
  console.log(text);
};

// A message without a line feed (a picture's) waits in the terminal's line
// buffer, which only the end of a process empties: empty it once the
// running code has written all it writes at a time.
Module.preRun = Module.preRun.concat(function () {
  var ops = TTY.default_tty1_ops;
  var putChar = ops.put_char;
  var pending = false;
  ops.put_char = function (tty, value) {
    putChar(tty, value);
    if (!pending && tty.output && tty.output.length > 0) {
      pending = true;
      setTimeout(function () {
        pending = false;
        ops.flush(tty);
      }, 0);
    }
  };
});

// Without WebGL the runtime fails where it first draws, with a message of
// its own: ask the browser whether that was the cause.
function morvadelWithoutWebGL() {
  var probe = document.createElement('canvas');
  return !(probe.getContext('webgl') || probe.getContext('experimental-webgl'));
}
Module.onAbort = function (what) {
  morvadelReport(typeof WebAssembly !== 'object'
    ? 'This browser cannot run WebAssembly, which the game needs.'
    : morvadelWithoutWebGL() ? morvadelNoWebGL
      : 'A file of the game could not be loaded or run' + morvadelDamaged, String(what));
};

// The data file's download throws from a network callback, outside the runtime.
window.addEventListener('error', function (event) {
  morvadelReport(/\.data\b/.test(String(event.message))
    ? 'Its data file (morvadel.data) could not be downloaded: check the connection and reload the page.'
    : morvadelWithoutWebGL() ? morvadelNoWebGL
      : 'A file of the game could not be loaded' + morvadelDamaged, event.message);
});

Module.setStatus = function (text) {
  if (Module.morvadelFailed())
    return;
  var status = document.getElementById('status');
  var progress = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
  status.textContent = progress
    ? 'Loading… ' + Math.round(100 * progress[1] / progress[2]) + ' %'
    : 'Loading…';
};

Module.postRun = (Module.postRun || []).concat(function () {
  if (!Module.morvadelFailed())
    document.getElementById('status').hidden = true;
});
