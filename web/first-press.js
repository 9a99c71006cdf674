'use strict';
// The picture of the main menu shows from the first paint, before the page's
// own script (page.js) may have come: this one, small and run as soon as it
// comes, keeps the first press on it, as shares of its width and height, and
// shows it was taken.
(function () {
  function keep(event) {
    var picture = event.target;
    if (window.morvadelFirstPress || !picture || picture.id !== 'menu-picture' || picture.hidden)
      return;
    if (event.type === 'mousedown' && event.button !== 0)
      return;
    var point = event.changedTouches ? event.changedTouches[0] : event;
    var box = picture.getBoundingClientRect();
    window.morvadelFirstPress = {
      x: (point.clientX - box.left) / box.width,
      y: (point.clientY - box.top) / box.height,
      touch: Boolean(event.changedTouches),
    };
    document.getElementById('stage').classList.add('waiting');
  }
  window.addEventListener('touchend', keep, true);
  window.addEventListener('mousedown', keep, true);
}());
