// Runs in the page before any of its own scripts and watches what it does:
// errors and what it writes to the console (WebKit's driver shows no
// console, so the page keeps its own), GL draws per refresh, and every
// sound that reaches the speakers.
(function () {
  if (window.__morvadel) return;
  const watch = {
    audio: [], analysers: [], refreshes: 0, drawnRefreshes: 0, clears: 0, drew: false, errors: [], console: [],
    progress: [],
  };
  window.__morvadel = watch;
  window.addEventListener('error', (event) => {
    const target = event.target;
    if (target && target !== window && target.tagName) watch.errors.push(`${target.tagName} failed: ${target.src || target.href}`);
    else watch.errors.push(`uncaught: ${event.message}`);
  }, true);
  window.addEventListener('unhandledrejection', (event) => watch.errors.push(`unhandled: ${event.reason}`));
  for (const level of ['log', 'info', 'warn', 'error']) {
    const write = console[level];
    console[level] = function (...args) {
      const line = args.join(' ');
      watch.console.push(line);
      if (level === 'error') watch.errors.push(`console: ${line}`);
      return write.apply(this, args);
    };
  }
  const Original = window.AudioContext || window.webkitAudioContext;
  if (Original) {
    const Watched = function (...args) {
      const context = new Original(...args);
      watch.audio.push(context);
      return context;
    };
    Watched.prototype = Original.prototype;
    window.AudioContext = Watched;
    if (window.webkitAudioContext) window.webkitAudioContext = Watched;
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (target, ...rest) {
      if (target instanceof AudioDestinationNode) {
        const analyser = this.context.createAnalyser();
        analyser.fftSize = 2048;
        connect.call(this, analyser);
        watch.analysers.push(analyser);
      }
      return connect.call(this, target, ...rest);
    };
  }
  // What each WebGL context of the canvas was asked for: the first one asked
  // is the one every later asker gets.
  watch.contextsAsked = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes, ...rest) {
    if (this.id === 'canvas' && /webgl/.test(type)) watch.contextsAsked.push({ type, ...(attributes || {}) });
    return getContext.call(this, type, attributes, ...rest);
  };
  for (const Context of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    const clear = Context.prototype.clear;
    Context.prototype.clear = function (...args) {
      watch.clears += 1;
      return clear.apply(this, args);
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const original = Context.prototype[name];
      Context.prototype[name] = function (...args) {
        watch.drew = true;
        return original.apply(this, args);
      };
    }
  }
  // What the progress bar showed, refresh by refresh, while it showed.
  const onRefresh = () => {
    const bar = document.getElementById('progress');
    const status = document.getElementById('status');
    if (bar && status && !status.hidden && bar.value !== watch.progress[watch.progress.length - 1]) {
      watch.progress.push(bar.value);
    }
    watch.refreshes += 1;
    if (watch.drew) watch.drawnRefreshes += 1;
    watch.drew = false;
    requestAnimationFrame(onRefresh);
  };
  requestAnimationFrame(onRefresh);
}());
