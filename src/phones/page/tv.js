'use strict';
// The TV mirror: shows the JPEG frames the server paints at this window's
// size, tells it when the size changes, and keeps the socket up.
(() => {
  const img = document.getElementById('frame');
  const status = document.getElementById('status');
  const code = location.pathname.split('/')[2] || '';
  const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, Math.round(v)));
  const size = () => [clamp(innerWidth, 320, 1920), clamp(innerHeight, 180, 1080)];

  // Each frame gets a blob URL; the older ones are let go once a newer one
  // is on the screen.
  const urls = [];
  img.onload = () => {
    while (urls.length > 1) URL.revokeObjectURL(urls.shift());
  };

  let ws = null;
  let sent = '';
  let tries = 0;
  let retry = 0;

  function down(e) {
    ws = null;
    if (e && e.code === 4001) {
      status.textContent = 'The code has changed: open the new TV address';
      return;
    }
    status.textContent = 'reconnecting';
    const wait = Math.min(5000, 500 * 2 ** tries++) * (0.7 + 0.6 * Math.random());
    clearTimeout(retry);
    retry = setTimeout(connect, wait);
  }

  function connect() {
    clearTimeout(retry);
    if (ws) return;
    const [w, h] = size();
    sent = `${w}x${h}`;
    const proto = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const sock = new WebSocket(`${proto}//${location.host}/ws/${encodeURIComponent(code)}?tv=1&w=${w}&h=${h}`);
    ws = sock;
    // Frames come only when the picture changes, so silence says nothing
    // here; the server's pings find a dead link.
    sock.onmessage = (e) => {
      if (typeof e.data === 'string') return;
      tries = 0;
      status.textContent = '';
      const url = URL.createObjectURL(e.data);
      urls.push(url);
      img.src = url;
    };
    sock.onclose = down;
  }

  let settle = 0;
  addEventListener('resize', () => {
    clearTimeout(settle);
    settle = setTimeout(() => {
      const [w, h] = size();
      if (!ws || ws.readyState !== WebSocket.OPEN || sent === `${w}x${h}`) return;
      sent = `${w}x${h}`;
      ws.send(JSON.stringify({ t: 'size', w, h }));
    }, 250);
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && !ws) {
      tries = 0;
      connect();
    }
  });
  connect();
})();
