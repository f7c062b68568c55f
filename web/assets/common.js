'use strict';

// What every page of the console shares: the temperature unit the browser keeps, and the
// live stream with its banner and reconnect.
window.Zav = (function () {
  const units = {
    C: { label: '\u00b0C', of: (c) => c },
    F: { label: '\u00b0F', of: (c) => c * 9 / 5 + 32 },
    K: { label: 'K', of: (c) => c + 273.15 },
  };

  function storedUnit() {
    const stored = window.localStorage.getItem('zav.unit');
    return units[stored] ? stored : 'C';
  }

  function storeUnit(unit) {
    window.localStorage.setItem('zav.unit', unit);
  }

  // `onMessage` gets every parsed message, the whole fleet first after each (re)connect;
  // the page's #banner shows while the stream is lost. When it answers false, the page
  // holds a picture the stream no longer fits: a new connection brings the whole fleet.
  function live(onMessage) {
    const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(scheme + '//' + window.location.host + '/api/v1/live');
    const banner = () => document.getElementById('banner');
    socket.onopen = () => { banner().hidden = true; };
    let renewing = false;
    socket.onmessage = (event) => {
      if (renewing || onMessage(JSON.parse(event.data)) !== false) return;
      renewing = true;
      socket.onclose = null;
      socket.close();
      live(onMessage);
    };
    socket.onclose = () => {
      banner().hidden = false;
      window.setTimeout(() => live(onMessage), 2000);
    };
  }

  return { units, storedUnit, storeUnit, live };
})();
