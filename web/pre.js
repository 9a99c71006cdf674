// Glue between the page and the game's runtime: the C++ side knows none of it.

Module.canvas = document.getElementById('canvas');

// The game's sound output, which the page (page.js) resumes on the
// player's gestures. The page made it while it waited for the network; SDL
// takes the one it finds here, and makes its own where the page could not.
if (window['morvadelAudioContext'])
  Module['SDL2'] = { audioContext: window['morvadelAudioContext'] };
Module['morvadelAudio'] = function () {
  return Module['SDL2'] && Module['SDL2'].audioContext;
};

// The page (page.js) says in plain words why the game cannot run, by the
// name of what failed; the exact start-up message goes to the console.
function morvadelReport(reason, detail, kind) {
  if (window['morvadelFail'])
    window['morvadelFail'](reason, detail, kind);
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

if (window['morvadelScriptArrived'])
  window['morvadelScriptArrived']();

// The program, as the page downloads it, compiled while it streams in.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  var download = window['morvadelDownloads']['program'];
  var instantiated = WebAssembly.instantiateStreaming
    ? download.then(function (response) {
      return WebAssembly.instantiateStreaming(response, imports);
    })
    : download.then(function (response) {
      return response.arrayBuffer();
    }).then(function (bytes) {
      return WebAssembly.instantiate(bytes, imports);
    });
  instantiated.then(function (result) {
    receiveInstance(result['instance'], result['module']);
  }, function (error) {
    abort('morvadel.wasm: ' + error);
  });
  return {};
};

// The game's data, file by file as it is, at its path in the data from the
// root of the runtime's file system: the main menu's, which the page
// downloads with the program, before the game starts; each other file once
// start-up asks for it (data_files.cpp) and the first menu is drawn. A
// sound arrives as the browser decoded it.
var morvadelData = (function () {
  var arrived = {};
  var sounds = {};
  var asked = [];
  var menuDrawn = false;
  var coming = 0;

  // The decoded music goes into the program's memory as the samples it
  // plays, 32-bit floats with the channels interleaved, a slice per task:
  // all at once it would hold the page for a long moment after the menu.
  var sliceTime = 8;
  function intoMemory(buffer) {
    var channels = [];
    for (var c = 0; c < buffer.numberOfChannels; c += 1)
      channels.push(buffer.getChannelData(c));
    var count = channels.length;
    var frames = buffer.length;
    var at = _malloc(Math.max(1, frames * count) * 4);
    var sound = { channels: count, rate: buffer.sampleRate, frames: frames, samples: at };
    if (!at)
      return Promise.resolve({ channels: count, rate: buffer.sampleRate, frames: -1, samples: 0 });
    return new Promise(function (resolve) {
      var done = 0;
      function slice() {
        var until = performance.now() + sliceTime;
        // The memory may have grown since the last slice: its view is new.
        var memory = HEAPF32;
        var base = at >> 2;
        while (done < frames) {
          var end = Math.min(frames, done + 16384);
          for (var k = 0; k < count; k += 1) {
            var channel = channels[k];
            for (var f = done, into = base + done * count + k; f < end; f += 1, into += count)
              memory[into] = channel[f];
          }
          done = end;
          if (performance.now() >= until)
            break;
        }
        if (done < frames)
          setTimeout(slice, 0);
        else
          resolve(sound);
      }
      setTimeout(slice, 0);
    });
  }

  // A browser that cannot decode Ogg Vorbis (Safari before 18.4) still
  // plays the game, without its music: that is the browser's doing, not the
  // file's, which the game checks itself (data_files.cpp).
  function withoutMusic(file, why) {
    console.warn('Morvadel plays without its music: this browser cannot decode ' + file + ' (' + why + ')');
    sounds[file] = { channels: 2, rate: 44100, frames: 0, samples: 0 };
  }

  function decode(file, buffer) {
    if (!document.createElement('audio').canPlayType('audio/ogg; codecs="vorbis"')) {
      withoutMusic(file, 'no Ogg Vorbis');
      return Promise.resolve();
    }
    var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    return new Promise(function (resolve) {
      var decoding = new Offline(2, 1, 44100).decodeAudioData(buffer, function (decoded) {
        intoMemory(decoded).then(function (sound) {
          if (sound.frames >= 0)
            sounds[file] = sound;
          resolve();
        });
      }, function (error) {
        withoutMusic(file, String(error));
        resolve();
      });
      if (decoding && decoding.catch)
        decoding.catch(function () {});
    });
  }

  // BUFFER null: the host has no such file; the step that reads it fails
  // as for a missing file.
  // The music's file is written too, before the browser takes its buffer:
  // the game looks over its pages.
  function store(file, buffer) {
    if (buffer) {
      var path = '/' + file;
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      FS.writeFile(path, new Uint8Array(buffer));
    }
    if (buffer && /\.ogg$/.test(file))
      return decode(file, buffer).then(function () {
        arrived[file] = true;
      });
    arrived[file] = true;
    return Promise.resolve();
  }

  function lost(file, error) {
    morvadelReport('download', file + ': ' + error);
    return store(file, null);
  }

  // A few downloads at a time, in the order start-up asked for them (the
  // screens a press on the menu leads to first): each one that ends starts
  // the next, so the browser takes them in that order and no one task
  // starts them all.
  var queued = [];
  var atOnce = 4;
  function downloadNext() {
    while (coming < atOnce && queued.length > 0)
      download(queued.shift());
  }

  // A file the page fetched early (page.js) is taken as it comes.
  function fetched(file) {
    var early = window['morvadelDownloads']['next'][file];
    if (early) {
      delete window['morvadelDownloads']['next'][file];
      return early;
    }
    return fetch('data/' + file, { credentials: 'same-origin' }).then(function (response) {
      return response.ok ? response.arrayBuffer() : null;
    });
  }

  function download(file) {
    coming += 1;
    fetched(file).then(function (buffer) {
      return store(file, buffer);
    }, function (error) {
      return lost(file, error);
    }).then(function () {
      coming -= 1;
      downloadNext();
      if (coming === 0 && window['morvadelDataIn'])
        window['morvadelDataIn']();
    });
  }

  return {
    arrived: function (file) {
      return Boolean(arrived[file]);
    },
    ask: function (file) {
      asked.push(file);
      if (menuDrawn) {
        queued = queued.concat(asked.splice(0));
        downloadNext();
      }
    },
    sound: function (file) {
      return sounds[file];
    },
    // The program owns the samples from here on.
    forgetSound: function (file) {
      sounds[file].samples = 0;
    },
    takeFirst: function () {
      var first = window['morvadelDownloads']['data'];
      return Promise.all(Object.keys(first).map(function (file) {
        return first[file].then(function (buffer) {
          return store(file, buffer);
        }, function (error) {
          return lost(file, error);
        });
      }));
    },
    menuDrawn: function () {
      menuDrawn = true;
      queued = queued.concat(asked.splice(0));
      downloadNext();
      if (coming === 0 && window['morvadelDataIn'])
        window['morvadelDataIn']();
    },
  };
}());
Module['morvadelData'] = morvadelData;

// The game starts once they are in, outside the promise that brought them:
// what start-up throws (no WebGL, say) is then the page's error to see.
Module.preRun = (Module.preRun || []).concat(function () {
  addRunDependency('morvadel-first-screen');
  morvadelData.takeFirst().then(function () {
    setTimeout(function () {
      removeRunDependency('morvadel-first-screen');
    }, 0);
  });
});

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
      : morvadelWithoutWebGL() ? 'no-webgl' : 'program', String(what));
};

window.addEventListener('error', function (event) {
  morvadelReport(morvadelWithoutWebGL() ? 'no-webgl' : 'file', event.message);
});

// The program draws the first menu once main and the steps it left to the
// page's main loop have run: it takes the place of the page's picture of it,
// a press kept on the picture goes to the game (page.js), and the rest of
// the data is fetched after it, in a task of its own.
// A press the game holds until the screen it leads to has its pictures:
// the stage shows it was taken.
Module['morvadelPressWaits'] = function (waits) {
  document.getElementById('stage').classList.toggle('waiting', waits);
  Module.canvas.setAttribute('aria-busy', waits ? 'true' : 'false');
};
Module['morvadelFirstFrame'] = function () {
  document.getElementById('status').hidden = true;
  document.getElementById('menu-picture').hidden = true;
  window['morvadelGameRuns']();
  setTimeout(function () {
    morvadelData.menuDrawn();
    window['morvadelMenuShown']();
  }, 0);
};
