'use strict';
// The page around the game: the canvas fitted to the screen, sound unlocked
// by the player's first gesture, taps and the page's keys turned into the
// mouse and keyboard the game knows, and the offline copy of the site.
(function () {
  var canvas = document.getElementById('canvas');
  var touchKeys = document.getElementById('touch-keys');
  var keyCodes = { ArrowLeft: 37, ArrowRight: 39, Escape: 27 };
  // As page.css decides where it shows the page's keys.
  var touchScreen = window.matchMedia('(pointer: coarse)').matches;
  var played = false;
  // The game's sound output, made now, while the page waits for the
  // network: a phone takes a long task to make one, which in the game's
  // start-up would freeze the page after its menu shows. The game takes it
  // (pre.js).
  var AudioOutput = window.AudioContext || window.webkitAudioContext;
  try {
    window.morvadelAudioContext = AudioOutput ? new AudioOutput() : null;
  } catch (error) {
    window.morvadelAudioContext = null;
  }
  // Its WebGL context likewise, as the game's display asks for it (SDL's
  // defaults, through the runtime's EGL): the browser hands the game the
  // context a canvas already has.
  try {
    canvas.getContext('webgl', { alpha: false, depth: true, stencil: false, antialias: false });
  } catch (error) {
    // The game finds out, and says so.
  }

  // The page's own words: in the game's language, Portuguese, or in English
  // where the browser prefers English to it. The game's screens and the
  // page's keys keep the words the game draws.
  var allWords = {
    pt: {
      loading: 'Carregando…',
      licences: 'Licenças',
      failed: 'O Morvadel não pôde começar. ',
      damaged: ': recarregue a página e, se isto continuar, o site precisa de reparo.',
      internal: 'O jogo não conseguiu se preparar neste navegador',
      input: 'Este navegador não conseguiu lhe dar teclado e mouse.',
      webgl: 'Este navegador não conseguiu lhe dar gráficos WebGL.',
      sound: 'Este navegador não conseguiu lhe dar som.',
      data: 'Um arquivo do jogo está ausente ou danificado',
      image: 'Uma imagem do jogo está ausente ou danificada',
      font: 'Não foi possível ler a sua fonte: o arquivo está ausente ou danificado',
      music: 'Não foi possível ler a sua música: o arquivo está ausente ou danificado',
      wasm: 'O arquivo do seu programa (morvadel.wasm) está ausente ou danificado',
      script: 'Não foi possível carregar o arquivo do seu programa (morvadel.js): verifique a conexão e recarregue a página.',
      download: 'Não foi possível baixar um arquivo do jogo: verifique a conexão e recarregue a página.',
      noWebAssembly: 'Este navegador não executa WebAssembly, de que o jogo precisa.',
      program: 'Um arquivo do jogo não pôde ser carregado ou executado',
    },
    en: {
      loading: 'Loading…',
      licences: 'Licences',
      failed: 'Morvadel could not start. ',
      damaged: ': reload the page, and if this stays, the site needs repairing.',
      internal: 'The game could not set itself up in this browser',
      input: 'This browser could not give it a keyboard and mouse.',
      webgl: 'This browser could not give it WebGL graphics.',
      sound: 'This browser could not give it sound.',
      data: 'A file of the game is missing or damaged',
      image: 'A picture of the game is missing or damaged',
      font: 'Its font could not be read: the file is missing or damaged',
      music: 'Its music could not be read: the file is missing or damaged',
      wasm: 'Its program file (morvadel.wasm) is missing or damaged',
      script: 'Its program file (morvadel.js) could not be loaded: check the connection and reload the page.',
      download: 'A file of the game could not be downloaded: check the connection and reload the page.',
      noWebAssembly: 'This browser cannot run WebAssembly, which the game needs.',
      program: 'A file of the game could not be loaded or run',
    },
  };
  function pageLanguage() {
    var preferred = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language];
    for (var i = 0; i < preferred.length; i += 1) {
      var code = String(preferred[i]).toLowerCase().split('-')[0];
      if (allWords[code])
        return code;
    }
    return 'pt';
  }
  var language = pageLanguage();
  var words = allWords[language];
  var progress = document.getElementById('progress');
  document.documentElement.lang = language;
  document.querySelector('#loading span').textContent = words.loading;
  progress.setAttribute('aria-label', words.loading);
  document.querySelector('footer a').textContent = words.licences;

  // The downloads before the first menu: the program, its script and the
  // main menu's files (the page's data-first names them), one figure on
  // the progress bar as their bytes arrive, out of the total the site build
  // wrote into the bar. The game's runtime (pre.js) takes them from here.
  var received = 0;
  function arrived(bytes) {
    received += bytes;
    progress.value = Math.min(received, progress.max);
  }
  // Read as the bytes come, whoever takes the response and whenever: the
  // program is compiled only once its script has arrived.
  // DONE, if given, is called once the last byte is in.
  function counted(response, done) {
    var ended = done || function () {};
    if (!response.ok || !response.body || !window.ReadableStream) {
      ended();
      return response;
    }
    var reader = response.body.getReader();
    return new Response(new ReadableStream({
      start: function (controller) {
        function next() {
          return reader.read().then(function (part) {
            if (part.done) {
              ended();
              return controller.close();
            }
            arrived(part.value.byteLength);
            controller.enqueue(part.value);
            return next();
          });
        }
        next().catch(function (error) {
          controller.error(error);
        });
      },
    }), { status: response.status, statusText: response.statusText, headers: response.headers });
  }
  // They start once the picture of the menu is on screen: on a slow
  // connection they would otherwise share it with the picture and hold it
  // back. Where the browser tells when an element painted (element timing),
  // that; elsewhere the frame after the picture's load. A picture that does
  // not come, or a page out of sight, holds back nothing.
  var pictureShown = new Promise(function (resolve) {
    var shown = document.getElementById('menu-picture');
    var watcher = window.PerformanceObserver;
    var timed = Boolean(watcher && watcher.supportedEntryTypes && watcher.supportedEntryTypes.indexOf('element') >= 0);
    if (timed) {
      new watcher(function (list) {
        if (list.getEntries().some(function (entry) { return entry.identifier === 'menu'; }))
          resolve();
      }).observe({ type: 'element', buffered: true });
    }
    function loaded() {
      if (!shown.naturalWidth)
        return resolve();
      // A paint the browser leaves untold (a picture out of view) holds
      // them back no longer than this.
      if (timed)
        return window.setTimeout(resolve, 500);
      window.requestAnimationFrame(function () {
        window.setTimeout(resolve, 0);
      });
    }
    if (shown.complete)
      loaded();
    shown.addEventListener('load', loaded);
    shown.addEventListener('error', resolve);
    function outOfSight() {
      if (document.visibilityState === 'hidden')
        resolve();
    }
    document.addEventListener('visibilitychange', outOfSight);
    outOfSight();
  });
  function fetchAfterPicture(url) {
    return pictureShown.then(function () {
      return fetch(url, { credentials: 'same-origin' });
    });
  }
  var programIn;
  var programDone = new Promise(function (resolve) {
    programIn = resolve;
  });
  var downloads = {
    program: fetchAfterPicture('morvadel.wasm').then(function (response) {
      return counted(response, programIn);
    }),
    data: {},
    next: {},
  };
  document.querySelector('main').dataset.first.split(' ').filter(Boolean).forEach(function (file) {
    downloads.data[file] = fetchAfterPicture('data/' + file).then(counted).then(function (response) {
      return response.ok ? response.arrayBuffer() : null;
    });
  });
  // The game's script, which the page holds in a template until then.
  pictureShown.then(function () {
    var script = document.createElement('script');
    script.src = document.getElementById('program').content.querySelector('script').getAttribute('src');
    document.body.appendChild(script);
  });
  // The files of the screens a press on the main menu leads to come next,
  // while the program compiles and starts and the connection is idle
  // (pre.js takes them when the game asks for them).
  var before = Object.keys(downloads.data).map(function (file) {
    return downloads.data[file].catch(function () {});
  });
  Promise.all(before.concat(programDone)).then(function () {
    document.querySelector('main').dataset.next.split(' ').filter(Boolean).forEach(function (file) {
      var early = fetch('data/' + file, { credentials: 'same-origin' }).then(function (response) {
        return response.ok ? response.arrayBuffer() : null;
      });
      early.catch(function () {});
      downloads.next[file] = early;
    });
  });
  window.morvadelDownloads = downloads;
  window.morvadelScriptArrived = function () {
    arrived(Number(progress.dataset.script));
  };
  // The manifest comes once the first menu is drawn: with it the browser
  // fetches the icons it would install, which before the menu would share
  // a slow connection with the game.
  window.morvadelMenuShown = function () {
    var manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
  };

  // Why the game cannot run, as one plain paragraph on the page: the words
  // for what failed, a start-up step the game names (with its kind, as
  // app/startup_failures.h gives them) or what the runtime and the page find
  // missing; a step without words of its own has its kind's. The details go
  // to the console.
  var sentences = {
    kinds: {
      internal: words.internal + words.damaged,
      input: words.input,
      graphics: words.webgl,
      sound: words.sound,
      data: words.data + words.damaged,
    },
    steps: {
      image: words.image + words.damaged,
      font: words.font + words.damaged,
      music: words.music + words.damaged,
    },
    page: {
      'no-webgl': words.webgl,
      wasm: words.wasm + words.damaged,
      script: words.script,
      download: words.download,
      'no-webassembly': words.noWebAssembly,
      program: words.program + words.damaged,
      file: words.data + words.damaged,
    },
  };
  window.morvadelSentence = function (reason, kind) {
    return sentences.steps[reason] || sentences.page[reason] || sentences.kinds[kind];
  };
  var failed = false;
  window.morvadelFailed = function () {
    return failed;
  };
  window.morvadelFail = function (reason, detail, kind) {
    if (failed)
      return;
    failed = true;
    var status = document.getElementById('status');
    var paragraph = document.createElement('p');
    var first = document.createElement('strong');
    first.textContent = words.failed;
    paragraph.appendChild(first);
    paragraph.appendChild(document.createTextNode(window.morvadelSentence(reason, kind) || words.program + words.damaged));
    status.replaceChildren(paragraph);
    status.className = 'failed';
    status.hidden = false;
    // The game's keys can do nothing now, nor a press kept for it.
    touchKeys.hidden = true;
    document.getElementById('stage').classList.remove('waiting');
    if (detail)
      console.error('Morvadel could not start: ' + String(detail).trim());
  };
  // The game's script itself missing: nothing of the runtime runs to say so.
  window.addEventListener('error', function (event) {
    var target = event.target;
    if (target && target.tagName === 'SCRIPT' && /morvadel\.js$/.test(target.src))
      window.morvadelFail('script', 'no ' + target.src);
  }, true);

  window.addEventListener('keydown', function (event) {
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight' || event.key === 'ArrowUp'
        || event.key === 'ArrowDown' || event.key === ' ')
      event.preventDefault();
  });
  // The game's runtime cancels every key it sees on the window, Tab among
  // them, and a link's or a button's Enter: only the keys aimed at the game
  // reach it, and Tab moves on to the page's keys and link.
  ['keydown', 'keypress', 'keyup'].forEach(function (type) {
    document.addEventListener(type, function (event) {
      if (event.key === 'Tab' || (event.target !== canvas && event.target !== document.body))
        event.stopPropagation();
    });
  });
  canvas.focus({ focusVisible: false });

  // Sound. The browser lets the game's AudioContext run only after a gesture
  // it trusts: a tap's touchend, a click, a key. The runtime tries once, on
  // touchstart or mousedown, which a phone does not count; these listeners
  // stay and try on every gesture until the sound runs.
  function unlockAudio(event) {
    if (!event.isTrusted)
      return;
    played = true;
    var context = window.morvadelAudioContext
      || (window.Module && window.Module.morvadelAudio && window.Module.morvadelAudio());
    if (context && context.state === 'suspended')
      context.resume();
  }
  ['touchend', 'pointerup', 'mousedown', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, unlockAudio, true);
  });

  // page.css sizes the canvas, whose own pixels are the game's; a whole
  // number of device pixels per game pixel shows it crisp, any other smoothed.
  function fit() {
    var pixels = canvas.getBoundingClientRect().width * (window.devicePixelRatio || 1) / canvas.width;
    canvas.classList.toggle('smooth', pixels < 1 || Math.abs(pixels - Math.round(pixels)) > 0.01);
  }
  window.addEventListener('resize', fit);
  if (window.visualViewport)
    window.visualViewport.addEventListener('resize', fit);
  if (window.ResizeObserver)
    new ResizeObserver(fit).observe(canvas);

  // The game reads the key's code and its legacy key code, as from a
  // keyboard; sent to the canvas, the key travels the way a real one does.
  function sendKey(type, key) {
    var event = new KeyboardEvent(type, { key: key, code: key, bubbles: true, cancelable: true });
    Object.defineProperty(event, 'keyCode', { value: keyCodes[key] });
    Object.defineProperty(event, 'which', { value: keyCodes[key] });
    canvas.dispatchEvent(event);
  }

  function sendMouse(type, x, y) {
    canvas.dispatchEvent(new MouseEvent(type, {
      clientX: x, clientY: y, screenX: x, screenY: y,
      button: 0, buttons: type === 'mousedown' ? 1 : 0, bubbles: true, cancelable: true, view: window,
    }));
  }

  // Allegro takes no touch events (it has no touch input installed), so a
  // tap reaches the game as a click: the pointer moves there, presses and
  // lets go, all when the finger lifts. Then the pointer leaves for a corner
  // that holds no button, since a finger leaves no hover behind. A touch
  // that is cancelled or ends off the canvas does nothing. The runtime's own
  // touch handlers never see the touches: they would cancel a touchcancel,
  // which the browser refuses with an error on the console.
  // The picture of the main menu lies in the canvas's place until the game
  // draws (pre.js hides it then). The first press on it, kept from before
  // this script came (first-press.js) or after, is shown as taken and given
  // to the game once it runs, which then holds it as it holds any press
  // until the screen it leads to has its pictures.
  var picture = document.getElementById('menu-picture');
  var stage = document.getElementById('stage');
  function showKept() {
    stage.classList.add('waiting');
    canvas.setAttribute('aria-busy', 'true');
  }
  if (window.morvadelFirstPress)
    showKept();
  window.morvadelGameRuns = function () {
    var kept = window.morvadelFirstPress;
    if (!kept)
      return;
    stage.classList.remove('waiting');
    canvas.setAttribute('aria-busy', 'false');
    var box = canvas.getBoundingClientRect();
    var x = box.left + kept.x * box.width;
    var y = box.top + kept.y * box.height;
    sendMouse('mousemove', x, y);
    sendMouse('mousedown', x, y);
    sendMouse('mouseup', x, y);
    if (kept.touch)
      sendMouse('mousemove', box.left, box.top);
  };
  window.addEventListener('mousedown', function (event) {
    if (event.target === picture && window.morvadelFirstPress)
      showKept();
  });

  var tracked = null;
  function onTouch(event) {
    if (event.target !== canvas && event.target !== picture)
      return;
    event.stopPropagation();
    if (event.cancelable)
      event.preventDefault();
    var touch = event.changedTouches[0];
    if (event.type === 'touchstart') {
      if (tracked === null)
        tracked = touch.identifier;
    } else if (event.type === 'touchcancel') {
      tracked = null;
    } else if (event.type === 'touchend' && touch.identifier === tracked) {
      tracked = null;
      var box = canvas.getBoundingClientRect();
      if (touch.clientX < box.left || touch.clientX >= box.right
          || touch.clientY < box.top || touch.clientY >= box.bottom)
        return;
      // first-press.js keeps it.
      if (!picture.hidden)
        return showKept();
      sendMouse('mousemove', touch.clientX, touch.clientY);
      sendMouse('mousedown', touch.clientX, touch.clientY);
      sendMouse('mouseup', touch.clientX, touch.clientY);
      sendMouse('mousemove', box.left, box.top);
    }
  }
  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
    window.addEventListener(type, onTouch, { capture: true, passive: false });
  });

  // The page's keys answer when the finger lifts, as a tap on the canvas
  // does; a press that is cancelled or slides off sends nothing.
  touchKeys.hidden = !touchScreen;
  if (touchScreen) {
    touchKeys.querySelectorAll('button').forEach(function (button) {
      button.addEventListener('pointerdown', function (event) {
        event.preventDefault();
      });
      button.addEventListener('click', function () {
        sendKey('keydown', button.dataset.key);
        sendKey('keyup', button.dataset.key);
      });
    });
  }
  fit();

  // The offline copy. When a new build's worker takes over a page the player
  // has not touched yet, the page reloads into that build at once; a game
  // under way keeps the build it started with until the next visit. The
  // worker, which fetches every file of the site, starts once the game has
  // all of its data (pre.js calls morvadelDataIn), so that it takes nothing
  // from the downloads the player waits for.
  window.morvadelDataIn = function () {};
  if ('serviceWorker' in navigator && window.isSecureContext) {
    var hadWorker = Boolean(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (hadWorker && !played)
        window.location.reload();
    });
    var loaded = new Promise(function (resolve) {
      window.addEventListener('load', resolve);
    });
    var dataIn = new Promise(function (resolve) {
      window.morvadelDataIn = resolve;
    });
    Promise.all([loaded, dataIn]).then(function () {
      return navigator.serviceWorker.register('sw.js');
    }).catch(function (error) {
      console.warn('Morvadel will not play offline: ' + error);
    });
  }
}());
