'use strict';
// The page around the game: the canvas fitted to the screen, sound unlocked
// by the player's first gesture, taps and the page's keys turned into the
// mouse and keyboard the game knows, and the offline copy of the site.
(function () {
  var canvas = document.getElementById('canvas');
  var main = document.querySelector('main');
  var side = document.getElementById('side');
  var touchKeys = document.getElementById('touch-keys');
  var keyCodes = { ArrowLeft: 37, ArrowRight: 39, Escape: 27 };
  var gameWidth = 384;
  var gameHeight = 512;
  var touchScreen = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
  var played = false;

  // The page's own words: in the game's language, Portuguese, or in English
  // where the browser prefers English to it. The game's screens and the
  // page's keys keep the words the game draws.
  var allWords = {
    pt: {
      loading: 'Carregando…',
      licences: 'Licenças',
      failed: 'O Morvadel não pôde começar. ',
      damaged: ': recarregue a página e, se isto continuar, o site precisa de reparo.',
      data: 'O seu arquivo de dados (morvadel.data) está ausente ou danificado',
      image: 'Uma imagem do seu arquivo de dados (morvadel.data) está danificada',
      font: 'Não foi possível ler a sua fonte: o arquivo de dados (morvadel.data) está ausente ou danificado',
      music: 'Não foi possível ler a sua música: o arquivo de dados (morvadel.data) está danificado',
      webgl: 'Este navegador não conseguiu lhe dar gráficos WebGL.',
      sound: 'Este navegador não conseguiu lhe dar som.',
      wasm: 'O arquivo do seu programa (morvadel.wasm) está ausente ou danificado',
      script: 'Não foi possível carregar o arquivo do seu programa (morvadel.js): verifique a conexão e recarregue a página.',
      download: 'Não foi possível baixar o seu arquivo de dados (morvadel.data): verifique a conexão e recarregue a página.',
      noWebAssembly: 'Este navegador não executa WebAssembly, de que o jogo precisa.',
      program: 'Um arquivo do jogo não pôde ser carregado ou executado',
      file: 'Um arquivo do jogo não pôde ser carregado',
    },
    en: {
      loading: 'Loading…',
      licences: 'Licences',
      failed: 'Morvadel could not start. ',
      damaged: ': reload the page, and if this stays, the site needs repairing.',
      data: 'Its data file (morvadel.data) is missing or damaged',
      image: 'A picture in its data file (morvadel.data) is damaged',
      font: 'Its font could not be read: its data file (morvadel.data) is missing or damaged',
      music: 'Its music could not be read: its data file (morvadel.data) is damaged',
      webgl: 'This browser could not give it WebGL graphics.',
      sound: 'This browser could not give it sound.',
      wasm: 'Its program file (morvadel.wasm) is missing or damaged',
      script: 'Its program file (morvadel.js) could not be loaded: check the connection and reload the page.',
      download: 'Its data file (morvadel.data) could not be downloaded: check the connection and reload the page.',
      noWebAssembly: 'This browser cannot run WebAssembly, which the game needs.',
      program: 'A file of the game could not be loaded or run',
      file: 'A file of the game could not be loaded',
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
  document.documentElement.lang = language;
  document.getElementById('status').textContent = words.loading;
  document.querySelector('footer a').textContent = words.licences;
  window.morvadelLoading = function (percent) {
    document.getElementById('status').textContent = percent === undefined ? words.loading
      : words.loading + ' ' + percent + ' %';
  };

  // Why the game cannot run, as one plain paragraph on the page, by the
  // name of what failed: a start-up step the game names itself, or what
  // the runtime and the page find missing. The details go to the console.
  var reasons = {
    image: words.image + words.damaged,
    font: words.font + words.damaged,
    music: words.music + words.damaged,
    display: words.webgl,
    audio: words.sound,
    'audio-codecs': words.sound,
    samples: words.sound,
    wasm: words.wasm + words.damaged,
    script: words.script,
    download: words.download,
    'no-webassembly': words.noWebAssembly,
    program: words.program + words.damaged,
    file: words.file + words.damaged,
  };
  var failed = false;
  window.morvadelFailed = function () {
    return failed;
  };
  window.morvadelFail = function (reason, detail) {
    if (failed)
      return;
    failed = true;
    var status = document.getElementById('status');
    var paragraph = document.createElement('p');
    var first = document.createElement('strong');
    first.textContent = words.failed;
    paragraph.appendChild(first);
    paragraph.appendChild(document.createTextNode(reasons[reason] || words.data + words.damaged));
    status.replaceChildren(paragraph);
    status.className = 'failed';
    status.hidden = false;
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
  canvas.focus();

  // Sound. The browser lets the game's AudioContext run only after a gesture
  // it trusts: a tap's touchend, a click, a key. The runtime tries once, on
  // touchstart or mousedown, which a phone does not count; these listeners
  // stay and try on every gesture until the sound runs.
  function unlockAudio(event) {
    if (!event.isTrusted)
      return;
    played = true;
    var context = window.Module && window.Module.morvadelAudio && window.Module.morvadelAudio();
    if (context && context.state === 'suspended')
      context.resume();
  }
  ['touchend', 'pointerup', 'mousedown', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, unlockAudio, true);
  });

  // The canvas as large as it can be while all of it shows inside the
  // screen's safe area (the page's main box, page.css), beside
  // (landscape) or above (portrait) the page's keys and link. A whole number
  // of device pixels per game pixel keeps it crisp: taken when it costs
  // little of that size (more where pixels are large and smoothing blurs).
  // Otherwise the full size, smoothed: at a phone's pixel ratio a game pixel
  // spans two or three device pixels and still looks sharp.
  function fit() {
    var area = main.getBoundingClientRect();
    var width = area.width;
    var height = area.height;
    var landscape = touchScreen && width > height;
    main.className = landscape ? 'beside' : 'below';
    var room = side.getBoundingClientRect();
    var gap = 8;
    var availableWidth = landscape ? width - room.width - 3 * gap : width - 2 * gap;
    var availableHeight = landscape ? height - 2 * gap : height - room.height - 3 * gap;
    var cssScale = Math.max(0.25, Math.min(availableWidth / gameWidth, availableHeight / gameHeight));
    var ratio = window.devicePixelRatio || 1;
    var whole = Math.floor(cssScale * ratio + 1e-6);
    var crisp = whole >= 1 && whole / (cssScale * ratio) >= (ratio >= 2 ? 0.9 : 0.75);
    var scale = crisp ? whole / ratio : cssScale;
    document.documentElement.style.setProperty('--game-width', (gameWidth * scale) + 'px');
    document.documentElement.style.setProperty('--game-height', (gameHeight * scale) + 'px');
    canvas.classList.toggle('smooth', !crisp);
  }
  window.addEventListener('resize', fit);
  if (window.visualViewport)
    window.visualViewport.addEventListener('resize', fit);
  // The safe area changes with the orientation, not always with a resize.
  if (window.ResizeObserver)
    new ResizeObserver(fit).observe(main);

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
  var tracked = null;
  function onTouch(event) {
    if (event.target !== canvas)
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
  if (touchScreen) {
    touchKeys.hidden = false;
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
  // under way keeps the build it started with until the next visit.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    var hadWorker = Boolean(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (hadWorker && !played)
        window.location.reload();
    });
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.warn('Morvadel will not play offline: ' + error);
      });
    });
  }
}());
