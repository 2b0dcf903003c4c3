'use strict';
// The phone page: renders each show snapshot the server sends and keeps the
// socket up. Every text from a pack goes in through textContent only.
(() => {
  const $ = (id) => document.getElementById(id);
  const el = {};
  for (const id of ['status', 'state', 'idle', 'scene', 'gap', 'intermission', 'verify', 'pack', 'mode',
    'number', 'question', 'answer', 'clue1', 'clue2', 'clue1-line', 'clue2-line', 'clock', 'bar',
    'countdown', 'gap-count', 'break-clock', 'card', 'card-number']) el[id] = $(id);

  const squares = [];
  for (let i = 0; i < 25; i++) {
    const sq = document.createElement('div');
    sq.className = 'sq';
    squares.push(el.card.appendChild(sq));
  }

  const setText = (node, text) => {
    if (node.textContent !== text) node.textContent = text;
  };
  const show = (node, on) => {
    node.hidden = !on;
  };

  // A countdown runs from the moment its message arrived, so the page ticks
  // on its own between messages; a stopped one stays where it was.
  let clock = null;
  let pause = null;
  let view = 'idle';
  const timer = (c) => c && { left: c.left_ms, full: c.full_ms, running: c.running, at: performance.now() };
  const left = (c) => (c.running ? Math.max(0, c.left - (performance.now() - c.at)) : c.left);
  const two = (n) => String(n).padStart(2, '0');

  function tick() {
    if (clock && view === 'gap') setText(el['gap-count'], String(Math.floor(left(clock) / 1000) + 1));
    if (clock && view === 'scene') {
      const ms = left(clock);
      setText(el.countdown, String(Math.ceil(ms / 1000)));
      el.bar.style.transform = `scaleX(${clock.full > 0 ? Math.min(1, ms / clock.full) : 0})`;
    }
    if (pause && view === 'intermission') {
      const s = Math.floor(left(pause) / 1000);
      setText(el['break-clock'], `${two(Math.floor(s / 60))}:${two(s % 60)}`);
    }
  }

  function render(s) {
    view = s.card ? 'verify' : s.state === 'BETWEEN_QUESTIONS' ? 'gap' : s.state === 'BREAK' ? 'intermission'
      : 'number' in s ? 'scene' : 'idle';
    for (const v of ['idle', 'scene', 'gap', 'intermission', 'verify']) show(el[v], v === view);
    el.state.dataset.state = s.state || '';
    setText(el.pack, s.pack || '');
    setText(el.mode, s.mode || '');
    clock = timer(s.clock);
    pause = timer(s.break);
    if (view === 'scene') {
      setText(el.number, String(s.number));
      setText(el.question, s.question || '');
      el.question.classList.toggle('long', el.question.textContent.length > 120);
      for (const k of ['clue1', 'clue2']) {
        show(el[k + '-line'], k in s);
        setText(el[k], s[k] || '');
      }
      show(el.answer, 'answer' in s);
      setText(el.answer, s.answer || '');
      show(el.clock, !!clock);
    }
    if (view === 'verify') {
      setText(el['card-number'], String(s.card.number));
      squares.forEach((sq, i) => {
        setText(sq, s.card.squares[i] || '');
        sq.classList.toggle('hit', !!s.card.hits[i]);
      });
    }
    tick();
  }
  setInterval(tick, 100);

  // The guest token names this phone to the server across reconnects.
  const code = location.pathname.split('/')[2] || '';
  let token = null;
  try {
    token = localStorage.getItem('trivora.guest');
  } catch (e) { /* storage off: a token for this visit only */ }
  if (!/^[A-Za-z0-9_-]{16,64}$/.test(token || '')) {
    const abc = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
    token = Array.from(crypto.getRandomValues(new Uint8Array(22)), (b) => abc[b & 63]).join('');
    try {
      localStorage.setItem('trivora.guest', token);
    } catch (e) { /* as above */ }
  }

  let ws = null;
  let tries = 0;
  let retry = 0;
  let quiet = 0;
  let gone = false;
  let heard = 0;  // wall-clock time of the last message; monotonic clocks may stop while a phone sleeps

  function down(why) {
    ws = null;
    clearTimeout(quiet);
    document.body.classList.add('down');
    setText(el.status, why || 'reconnecting');
    // Sent away for good: the old show is no use to anyone.
    show(el.state, !gone);
    if (gone) return;
    const wait = Math.min(5000, 500 * 2 ** tries++) * (0.7 + 0.6 * Math.random());
    clearTimeout(retry);
    retry = setTimeout(connect, wait);
  }

  function connect() {
    clearTimeout(retry);
    if (gone || ws) return;
    const proto = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const sock = new WebSocket(`${proto}//${location.host}/ws/${encodeURIComponent(code)}?g=${token}`);
    ws = sock;
    const hush = () => {
      heard = Date.now();
      clearTimeout(quiet);
      quiet = setTimeout(() => {
        // Nothing for 25 s: the link is dead even if the socket does not know.
        sock.onclose = null;
        sock.close();
        down();
      }, 25000);
    };
    sock.onopen = hush;
    sock.onmessage = (e) => {
      hush();
      let m;
      try {
        m = JSON.parse(e.data);
      } catch (err) {
        return;
      }
      if (m.t === 'show') {
        tries = 0;
        document.body.classList.remove('down');
        setText(el.status, '');
        render(m);
      } else if (m.t === 'bye') {
        gone = true;
      }
    };
    sock.onclose = (e) => {
      if (e.code === 4001) gone = true;
      down(gone ? 'The code has changed: scan the code on the TV again' : '');
    };
  }

  // Back on screen: a socket that missed the last keep-alive most likely
  // died while the phone slept, so it is replaced at once.
  const again = () => {
    if (document.visibilityState !== 'visible' || gone) return;
    if (ws && ws.readyState === WebSocket.OPEN && Date.now() - heard > 12000) {
      ws.onclose = null;
      ws.close();
      ws = null;
    }
    if (!ws) {
      tries = 0;
      connect();
    }
  };
  document.addEventListener('visibilitychange', again);
  addEventListener('online', again);
  connect();
})();
