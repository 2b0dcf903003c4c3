'use strict';
// The phone page: renders each show snapshot the server sends and keeps the
// socket up. Every text from a pack goes in through textContent only.
(() => {
  const $ = (id) => document.getElementById(id);
  const el = {};
  for (const id of ['status', 'state', 'idle', 'scene', 'gap', 'intermission', 'verify', 'pack', 'mode',
    'number', 'question', 'answer', 'clue1', 'clue2', 'clue1-line', 'clue2-line', 'clock', 'bar',
    'countdown', 'gap-count', 'break-clock', 'card', 'card-number', 'my-cards', 'follow-form', 'follow-number',
    'follow', 'ask-card', 'cards-note', 'verdict', 'cards', 'gap-label', 'winner', 'winner-card', 'winner-pattern',
    'say', 'add-card', 'called', 'called-count', 'called-list', 'winner-name', 'guest-name']) el[id] = $(id);

  const setText = (node, text) => {
    if (node.textContent !== text) node.textContent = text;
  };
  const show = (node, on) => {
    node.hidden = !on;
  };
  const make = (tag, cls, parent) => {
    const node = document.createElement(tag);
    if (cls) node.className = cls;
    return parent ? parent.appendChild(node) : node;
  };
  // A card is a grid of five rows for screen readers (the rows take no
  // room of their own), each square a cell that says whether it is a hit.
  const grid = (parent) => {
    const cells = [];
    for (let r = 0; r < 5; r++) {
      const row = make('div', 'gr', parent);
      row.setAttribute('role', 'row');
      for (let c = 0; c < 5; c++) {
        const sq = make('div', 'sq', row);
        sq.setAttribute('role', 'gridcell');
        cells.push(sq);
      }
    }
    return cells;
  };
  const squares = grid(el.card);

  // A square's text shrinks to fit its longest word, down to 11 px, and
  // (where the square has a fixed height) its lines; only a word too long
  // even at 11 px may break, with a hyphen (a soft hyphen between letters).
  const MIN_PX = 11;
  const pen = document.createElement('canvas').getContext('2d');
  function fit(sq) {
    const text = sq.dataset.text || '';
    // A square's width does not depend on its text; the text size setting
    // changes the largest size.
    const key = `${sq.clientWidth}|${getComputedStyle(document.documentElement).fontSize}|${text}`;
    if (sq.clientWidth === 0 || sq.dataset.fitted === key) return;
    sq.style.fontSize = '';
    const css = getComputedStyle(sq);
    const room = sq.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight) - 1;
    const max = parseFloat(css.fontSize);
    const width = (word, px) => {
      pen.font = `${css.fontWeight} ${px}px ${css.fontFamily}`;
      return pen.measureText(word).width;
    };
    const words = text.split(/\s+/).filter(Boolean);
    const widest = Math.max(0, ...words.map((w) => width(w, max)));
    let px = widest > room ? Math.max(MIN_PX, Math.floor((max * room) / widest * 2) / 2) : max;
    const long = words.some((w) => width(w, px) > room);
    const shown = long ? words.map((w) => (width(w, px) > room ? [...w].join('\u00ad') : w)).join(' ') : text;
    if (sq.textContent !== shown) sq.textContent = shown;
    sq.style.fontSize = `${px}px`;
    while (px > MIN_PX && sq.scrollHeight > sq.clientHeight + 1) {
      px = Math.max(MIN_PX, px - 1);
      sq.style.fontSize = `${px}px`;
    }
    sq.dataset.fitted = key;
  }
  // Squares are fitted once they are on screen (a hidden one has no width),
  // and again when the page's size changes: a turned phone, a larger text
  // size (fitting a square whose size did not change costs nothing).
  let fitting = 0;
  const fitAll = () => {
    cancelAnimationFrame(fitting);
    fitting = requestAnimationFrame(() => document.querySelectorAll('.sq').forEach(fit));
  };
  new ResizeObserver(fitAll).observe(document.documentElement);

  const fill = (cells, texts, hits) => {
    cells.forEach((sq, i) => {
      const text = String((texts && texts[i]) || '');
      const hit = !!(hits && hits[i]);
      if (sq.dataset.text !== text) {
        sq.dataset.text = text;
        sq.textContent = text;
      }
      sq.classList.toggle('hit', hit);
      sq.setAttribute('aria-label', `${text}: ${hit ? 'hit' : 'not yet'}`);
      fit(sq);
    });
  };

  // One polite announcement for each step of the show and each verdict;
  // the countdown is never read out.
  const say = (text) => setText(el.say, text);

  // A countdown runs from the moment its message arrived, so the page ticks
  // on its own between messages; a stopped one stays where it was.
  let clock = null;
  let pause = null;
  let view = 'idle';
  const timer = (c) => c && { left: c.left_ms, full: c.full_ms, running: c.running, at: performance.now() };
  const left = (c) => (c.running ? Math.max(0, c.left - (performance.now() - c.at)) : c.left);
  const two = (n) => String(n).padStart(2, '0');

  let last = false;  // the gap after the pack's last question
  function tick() {
    if (clock && view === 'gap') setText(el['gap-count'], last ? '' : String(Math.floor(left(clock) / 1000) + 1));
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
    // The pack is named after its file: guests read its name alone.
    setText(el.pack, String(s.pack || '').replace(/\.(csv|xlsx)$/i, ''));
    last = !!s.last;
    setText(el['gap-label'], last ? 'This pack has no more questions' : 'Next question in');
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
      el.answer.classList.toggle('long', el.answer.textContent.length > 30);
      show(el.clock, !!clock);
      el.scene.dataset.phase = s.state || '';
      const step = `${s.number}|${s.state}`;
      if (step !== spoken) {
        spoken = step;
        say(s.state === 'REVEAL' ? `The answer is ${s.answer || ''}`
          : s.state === 'CLUE2' ? `Clue 2: ${s.clue2 || ''}`
            : s.state === 'CLUE1' ? `Clue 1: ${s.clue1 || ''}` : `Question ${s.number}: ${s.question || ''}`);
      }
    }
    if (view === 'verify') {
      setText(el['card-number'], String(s.card.number));
      fill(squares, s.card.squares, s.card.hits);
    }
    layout();
    tick();
  }
  let spoken = '';

  // While a question plays, a guest with a card sees the question as a strip
  // with the card right under it; the follow box folds away behind "+ card"
  // once a card is on the phone, until the guest opens it.
  let adding = false;
  function layout() {
    const carded = mine.cards.length > 0;
    document.body.classList.toggle('compact', view === 'scene' && carded);
    show(el['follow-form'], !carded || adding);
    show(el['add-card'], carded && !adding);
    el['add-card'].setAttribute('aria-expanded', String(adding));
    fitAll();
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
  let up = false;  // a show frame came on the open socket

  // Printed cards this phone follows, as the guest typed them, and the pack
  // they were followed in: kept on the phone and sent whole on every connect
  // and change. Another pack's card 12 is another card, so a show of another
  // pack starts the list afresh.
  const FOLLOW_MAX = 8;
  let follows = [];
  let followPack = '';
  let showPack = '';
  try {
    const kept = JSON.parse(localStorage.getItem('trivora.cards') || '{}');
    if (kept && Array.isArray(kept.cards)) {
      follows = kept.cards.filter((n) => typeof n === 'string').map((n) => n.trim().slice(0, 64))
        .filter((n, i, all) => n && all.indexOf(n) === i).slice(0, FOLLOW_MAX);
      followPack = typeof kept.pack === 'string' ? kept.pack : '';
    }
  } catch (e) { /* storage off or spoilt: none */ }
  const keep = () => {
    try {
      localStorage.setItem('trivora.cards', JSON.stringify({ pack: followPack, cards: follows }));
    } catch (e) { /* storage off: for this visit only */ }
  };

  // The server closes a socket that sends more than a few messages a second,
  // so taps wait their turn; a newer follow list replaces one still waiting.
  let queue = [];
  let sent = [];
  let later = 0;
  function flush() {
    clearTimeout(later);
    if (!ws || ws.readyState !== WebSocket.OPEN) return;
    const now = performance.now();
    sent = sent.filter((at) => now - at < 1100);
    while (queue.length && sent.length < 3) {
      const m = queue.shift();
      ws.send(JSON.stringify(m));
      sent.push(now);
    }
    if (queue.length) later = setTimeout(flush, 1100 - (now - sent[0]));
  }
  function send(m) {
    if (m.t === 'follow' || m.t === 'name') queue = queue.filter((q) => q.t !== m.t);
    queue.push(m);
    flush();
  }
  const sendFollows = () => send({ t: 'follow', cards: follows.slice() });

  // The guest's name or team, kept on the phone and sent on every connect:
  // the host finds a claim by it.
  let name = '';
  try {
    name = String(localStorage.getItem('trivora.name') || '').slice(0, 24);
  } catch (e) { /* storage off: none */ }
  el['guest-name'].value = name;
  el['guest-name'].addEventListener('change', () => {
    name = el['guest-name'].value.trim().slice(0, 24);
    el['guest-name'].value = name;
    try {
      localStorage.setItem('trivora.name', name);
    } catch (e) { /* for this visit only */ }
    if (up) send({ t: 'name', name });
  });

  // This phone's cards as the server last sent them. A claim or a request
  // holds its buttons until the server answers.
  let mine = { offer: false, cards: [], claims: [] };
  let busy = 0;
  const views = new Map();
  const keyOf = (c) => `${c.kind}:${c.card}`;
  const note = (text) => setText(el['cards-note'], text);
  // Phones that vibrate do so for the guest's own news, once the guest has
  // touched the page (browsers refuse it before).
  const nudge = (pattern) => {
    if (navigator.vibrate && navigator.userActivation && navigator.userActivation.hasBeenActive) navigator.vibrate(pattern);
  };

  function hold(m) {
    if (!up) return;
    clearTimeout(busy);
    busy = setTimeout(release, 5000);
    send(m);
    buttons();
  }
  function release() {
    clearTimeout(busy);
    busy = 0;
    buttons();
  }

  function buttons() {
    show(el['ask-card'], !!mine.offer);
    el['ask-card'].disabled = !up || !!busy;
    for (const c of mine.cards) {
      const v = views.get(keyOf(c));
      if (!v) continue;
      const waiting = mine.claims.includes(c.card);
      setText(v.bingo, waiting ? 'WAITING' : 'BINGO!');
      v.bingo.disabled = waiting || !up || !!busy;
    }
  }

  function unfollow(number) {
    follows = follows.filter((n) => n !== number);
    keep();
    sendFollows();
    renderCards();
  }

  function cardView(c) {
    let v = views.get(keyOf(c));
    if (v) return v;
    const box = make('article', 'my-card');
    box.dataset.card = c.card;
    box.dataset.kind = c.kind;
    const head = make('h3', '', box);
    setText(make('span', 'kind', head), c.kind === 'digital' ? 'DIGITAL CARD' : 'PRINTED CARD');
    setText(make('span', 'num', head), `#${c.card}`);
    const table = make('div', 'grid', box);
    table.setAttribute('role', 'grid');
    table.setAttribute('aria-readonly', 'true');
    table.setAttribute('aria-label', `${c.kind === 'digital' ? 'Digital' : 'Printed'} card ${c.card}`);
    const cells = grid(table);
    const row = make('div', 'row', box);
    const bingo = make('button', 'bingo', row);
    bingo.type = 'button';
    bingo.addEventListener('click', () => hold({ t: 'bingo', card: c.card }));
    if (c.kind !== 'digital') {
      const drop = make('button', 'unfollow', row);
      drop.type = 'button';
      setText(drop, 'REMOVE');
      drop.addEventListener('click', () => unfollow(c.card));
    }
    v = { box, cells, bingo };
    views.set(keyOf(c), v);
    return v;
  }

  function renderCards() {
    const wanted = new Set();
    let marked = false;
    mine.cards.forEach((c, i) => {
      const v = cardView(c);
      wanted.add(keyOf(c));
      if (el.cards.children[i] !== v.box) el.cards.insertBefore(v.box, el.cards.children[i] || null);
      const before = v.cells.filter((sq) => sq.classList.contains('hit')).length;
      fill(v.cells, c.squares, c.hits);
      marked = marked || (v.shown && c.hits.filter(Boolean).length > before);
      v.shown = true;
    });
    // A square of the guest's own newly marked: one nudge, where phones can.
    if (marked) nudge(60);
    for (const [key, v] of views) {
      if (!wanted.has(key)) {
        v.box.remove();
        views.delete(key);
      }
    }
    layout();
    buttons();
  }

  function takeCards(m) {
    // What the server found to be no card for this phone is not kept: the
    // note says why, and the place is free for another number.
    const refused = Array.isArray(m.refused) ? m.refused.map(String) : [];
    if (follows.some((n) => refused.includes(n))) {
      follows = follows.filter((n) => !refused.includes(n));
      keep();
    }
    const list = Array.isArray(m.cards) ? m.cards : [];
    mine = {
      offer: !!m.offer,
      cards: list.filter((c) => c && c.card !== undefined).map((c) => ({
        card: String(c.card), kind: c.kind === 'digital' ? 'digital' : 'printed',
        squares: Array.isArray(c.squares) ? c.squares : [], hits: Array.isArray(c.hits) ? c.hits : [],
      })),
      claims: (Array.isArray(m.claims) ? m.claims : []).map(String),
    };
    clearTimeout(busy);
    busy = 0;
    renderCards();
  }

  // What a guest types for a card: "3", "#3", "card 3", "Card #3" all mean
  // card 3, as the card prints "Card #3". Anything else goes as typed, and
  // the server says what is wrong with it.
  const cardOf = (typed) => {
    const text = typed.trim();
    const m = /^(?:card\s*)?(?:#\s*)?(\d+)$/i.exec(text);
    return (m ? m[1] : text).slice(0, 64);
  };
  el['follow-form'].addEventListener('submit', (e) => {
    e.preventDefault();
    const input = el['follow-number'];
    const number = cardOf(input.value);
    if (!number) return;
    input.value = '';
    input.blur();
    note('');
    if (follows.includes(number)) {
      note(`You follow card ${number} already`);
    } else if (follows.length >= FOLLOW_MAX) {
      note(`A phone may follow ${FOLLOW_MAX} printed cards: remove one first`);
    } else {
      followPack = showPack || followPack;
      follows.push(number);
      keep();
      sendFollows();
      // A number folds the box away again; anything else leaves it open to
      // be typed again, under the server's word on it.
      adding = !/^\d+$/.test(number);
      layout();
    }
  });
  el['add-card'].addEventListener('click', () => {
    adding = true;
    layout();
    el['follow-number'].focus();
  });
  el['ask-card'].addEventListener('click', () => hold({ t: 'ask' }));

  let cheer = 0;
  let tries = 0;
  let retry = 0;
  let quiet = 0;
  let gone = false;
  let heard = 0;  // wall-clock time of the last message; monotonic clocks may stop while a phone sleeps

  function down(why) {
    ws = null;
    up = false;
    queue = [];
    clearTimeout(quiet);
    release();
    document.body.classList.add('down');
    setText(el.status, why || 'reconnecting');
    // Sent away for good: the old show is no use to anyone.
    show(el.state, !gone);
    show(el['my-cards'], !gone);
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
    sock.onopen = () => {
      hush();
      // A new socket has a fresh budget; it hears hi and the follow list
      // before any tap that waited for it.
      sent = [];
      queue = [{ t: 'hi' }, ...queue.filter((q) => q.t !== 'hi' && q.t !== 'follow' && q.t !== 'name')];
      flush();
    };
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
        if (m.pack && m.pack !== showPack) {
          showPack = m.pack;
          if (followPack && followPack !== showPack && follows.length) {
            follows = [];
            keep();
            if (up) sendFollows();
            renderCards();
          }
        }
        if (!up) {
          up = true;
          // The follow list goes once the socket's first show says which
          // pack is playing.
          sendFollows();
          if (name) send({ t: 'name', name });
          buttons();
        }
      } else if (m.t === 'cards') {
        takeCards(m);
      } else if (m.t === 'note') {
        note(String(m.text || ''));
        clearTimeout(busy);
        busy = 0;
        renderCards();
      } else if (m.t === 'verdict') {
        // The verdict names its card (a guest may follow several) and takes
        // the place of "Claim sent".
        note('');
        setText(el.verdict, `Card ${m.card}: ${m.ok ? 'BINGO! Confirmed' : 'not yet'}`);
        say(el.verdict.textContent);
        el.verdict.classList.toggle('ok', !!m.ok);
        el.verdict.dataset.card = String(m.card || '');
        el.verdict.scrollIntoView({ block: 'nearest' });
        nudge(m.ok ? [80, 60, 80] : 60);
        release();
      } else if (m.t === 'answers') {
        // Every answer revealed in this game, newest first: for a guest back
        // from the bar.
        const list = Array.isArray(m.list) ? m.list.map(String) : [];
        const items = el['called-list'].children;
        while (items.length > list.length) items[items.length - 1].remove();
        list.forEach((a, i) => setText(items[i] || make('li', '', el['called-list']), a));
        setText(el['called-count'], String(list.length));
        show(el.called, list.length > 0);
      } else if (m.t === 'winner') {
        // The room hears of every confirmed card, for a while.
        setText(el['winner-card'], `Card ${m.card} has BINGO!`);
        setText(el['winner-pattern'], String(m.pattern || ''));
        setText(el['winner-name'], String(m.name || ''));
        show(el.winner, true);
        clearTimeout(cheer);
        cheer = setTimeout(() => show(el.winner, false), 15000);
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
