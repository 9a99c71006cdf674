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

// The page (page.js) says in plain words why the game cannot run, by the
// name of what failed; the exact start-up message goes to the console.
function morvadelReport(reason, detail) {
  if (window['morvadelFail'])
    window['morvadelFail'](reason, detail);
}
Module.morvadelFailed = function () {
  return Boolean(window['morvadelFailed'] && window['morvadelFailed']());
};

// A failed start-up step, named by the game itself (failure_notice.cpp).
Module['onStartupFailure'] = morvadelReport;
Module.printErr = function (text) {
  console.error(text);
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
// The runtime names the program file in what it gives up on when that
// file is missing or cannot be compiled.
Module.onAbort = function (what) {
  morvadelReport(typeof WebAssembly !== 'object' ? 'no-webassembly'
    : /wasm|WebAssembly/.test(String(what)) ? 'wasm'
      : morvadelWithoutWebGL() ? 'display' : 'program', String(what));
};

// The data file's download throws from a network callback, outside the runtime.
window.addEventListener('error', function (event) {
  morvadelReport(/\.data\b/.test(String(event.message)) ? 'download'
    : morvadelWithoutWebGL() ? 'display' : 'file', event.message);
});

Module.setStatus = function (text) {
  if (Module.morvadelFailed())
    return;
  var progress = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
  window['morvadelLoading'](progress ? Math.round(100 * progress[1] / progress[2]) : undefined);
};

Module.postRun = (Module.postRun || []).concat(function () {
  if (!Module.morvadelFailed())
    document.getElementById('status').hidden = true;
});
