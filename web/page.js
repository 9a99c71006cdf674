'use strict';
// The page around the game: keyboard focus, keys that must not scroll the
// page, and on a touch screen the keys a phone lacks.
(function () {
  var canvas = document.getElementById('canvas');
  var keyCodes = { ArrowLeft: 37, ArrowRight: 39, Escape: 27 };

  window.addEventListener('keydown', function (event) {
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight' || event.key === 'ArrowUp'
        || event.key === 'ArrowDown' || event.key === ' ')
      event.preventDefault();
  });
  canvas.focus();

  // The game reads the key's code and its legacy key code, as from a keyboard.
  function sendKey(type, key) {
    var event = new KeyboardEvent(type, { key: key, code: key, bubbles: true, cancelable: true });
    Object.defineProperty(event, 'keyCode', { value: keyCodes[key] });
    Object.defineProperty(event, 'which', { value: keyCodes[key] });
    window.dispatchEvent(event);
  }

  // Allegro takes no touch events from SDL (it has no touch input installed),
  // so a tap on the canvas reaches the game as the mouse: the pointer moves
  // there and presses, as a click on the desktop does.
  function sendMouse(type, touch) {
    canvas.dispatchEvent(new MouseEvent(type, {
      clientX: touch.clientX, clientY: touch.clientY, screenX: touch.screenX, screenY: touch.screenY,
      button: 0, buttons: type === 'mouseup' ? 0 : 1, bubbles: true, cancelable: true, view: window,
    }));
  }
  canvas.addEventListener('touchstart', function (event) {
    var touch = event.changedTouches[0];
    sendMouse('mousemove', touch);
    sendMouse('mousedown', touch);
  });
  canvas.addEventListener('touchend', function (event) {
    sendMouse('mouseup', event.changedTouches[0]);
  });

  var touchKeys = document.getElementById('touch-keys');
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) {
    touchKeys.hidden = false;
    touchKeys.querySelectorAll('button').forEach(function (button) {
      var key = button.dataset.key;
      var down = false;
      function release() {
        if (down) {
          down = false;
          sendKey('keyup', key);
        }
      }
      button.addEventListener('pointerdown', function (event) {
        event.preventDefault();
        if (!down) {
          down = true;
          sendKey('keydown', key);
        }
      });
      button.addEventListener('pointerup', release);
      button.addEventListener('pointercancel', release);
      button.addEventListener('pointerleave', release);
    });
  }
}());
