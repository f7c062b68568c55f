'use strict';

// The alarms page: every condition that waits for someone across the fleet, in the order
// and colours zavd gives, and the fleet's recent transitions. The stream only says that
// something changed; the list itself is read again from /api/v1/alarms.
(function () {
  const states = {
    active_unacknowledged: 'Active, not acknowledged',
    active_acknowledged: 'Active, acknowledged',
    cleared_unacknowledged: 'Cleared, not acknowledged',
  };
  const changes = { raised: 'Raised', cleared: 'Cleared', acknowledged: 'Acknowledged' };
  let session = { user: null, csrf: null };
  let fetching = false;
  let again = false;
  let shown = '';

  const byId = (id) => document.getElementById(id);

  // The time of day in the browser's zone; the date too when it is not today.
  function timeText(iso) {
    if (!iso) return '\u2013';
    const when = new Date(iso);
    const time = when.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
    return when.toDateString() === new Date().toDateString() ? time : when.toLocaleDateString() + ' ' + time;
  }

  function cell(tr, text, className) {
    const td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    tr.appendChild(td);
    return td;
  }

  function problem(text) {
    byId('problem').textContent = text;
    byId('problem').hidden = text === '';
  }

  async function request(method, path) {
    const headers = {};
    if (method === 'POST' && session.csrf) headers['X-CSRF-Token'] = session.csrf;
    const reply = await fetch(path, { method, headers, credentials: 'same-origin', cache: 'no-store' });
    if (reply.status === 401 && method === 'GET') {
      window.location.assign('/login?next=/alarms');
      return null;
    }
    const body = await reply.json().catch(() => ({}));
    if (!reply.ok) throw new Error(body.error || reply.status + ' ' + reply.statusText);
    return body;
  }

  function showSession() {
    const user = session.user;
    byId('ack-all').hidden = !user;
    byId('logout').hidden = !user;
    byId('login').hidden = !!user;
    byId('user').hidden = !user;
    byId('user').textContent = user ? 'Logged in as ' + user : '';
    for (const b of document.querySelectorAll('button.ack')) b.hidden = !user;
  }

  async function loadSession() {
    try {
      const s = await fetch('/api/v1/session', { credentials: 'same-origin', cache: 'no-store' });
      session = s.ok ? await s.json() : { user: null, csrf: null };
    } catch (e) {
      session = { user: null, csrf: null };
    }
    showSession();
  }

  async function acknowledge(path) {
    try {
      await request('POST', path);
      problem('');
    } catch (e) {
      problem('Not acknowledged: ' + e.message);
      // A session that has expired shows as logged out.
      await loadSession();
    }
    // Drawn again whatever came: a refused button is offered again.
    shown = '';
    refresh();
  }

  function alarmRow(a) {
    const tr = document.createElement('tr');
    tr.className = 'tone-' + a.tone;
    tr.dataset.id = a.id;
    tr.dataset.node = a.node;
    tr.dataset.state = a.state;
    cell(tr, a.node, 'node');
    cell(tr, a.description, 'condition');
    cell(tr, states[a.state] || a.state, 'state');
    cell(tr, timeText(a.since), 'since');
    const act = cell(tr, '', 'act');
    if (a.state !== 'active_acknowledged') {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'ack';
      button.textContent = 'Acknowledge';
      button.hidden = !session.user;
      button.addEventListener('click', () => {
        button.disabled = true;
        acknowledge('/api/v1/alarms/' + encodeURIComponent(a.id) + '/ack');
      });
      act.appendChild(button);
    }
    return tr;
  }

  function transitionRow(t) {
    const tr = document.createElement('tr');
    tr.className = 'change-' + t.change;
    cell(tr, timeText(t.time), 'time');
    cell(tr, t.node, 'node');
    cell(tr, t.text, 'condition');
    cell(tr, changes[t.change] || t.change, 'change');
    return tr;
  }

  // Drawn again only when something changed: a row under the pointer stays put.
  function show(answer) {
    const key = JSON.stringify(answer);
    if (key === shown) return;
    shown = key;
    const alarms = answer.alarms;
    const waiting = alarms.filter((a) => a.state !== 'active_acknowledged').length;
    const active = alarms.filter((a) => a.state !== 'cleared_unacknowledged').length;
    byId('count').textContent = active + ' active, ' + waiting + ' to acknowledge';
    byId('rows').replaceChildren(...alarms.map(alarmRow));
    byId('none').hidden = alarms.length > 0;
    byId('ack-all').disabled = waiting === 0;
    byId('recent').replaceChildren(...answer.transitions.map(transitionRow));
  }

  // One read at a time; news during a read asks for one more after it.
  async function refresh() {
    if (fetching) {
      again = true;
      return;
    }
    fetching = true;
    try {
      const answer = await request('GET', '/api/v1/alarms');
      if (answer) show(answer);
    } catch (e) {
      problem('Cannot read the alarms: ' + e.message);
    }
    fetching = false;
    if (again) {
      again = false;
      refresh();
    }
  }

  byId('ack-all').addEventListener('click', () => acknowledge('/api/v1/alarms/ack'));
  byId('logout').addEventListener('click', async () => {
    try {
      await request('POST', '/api/v1/logout');
    } catch (e) {
      problem('Not logged out: ' + e.message);
    }
    await loadSession();
  });

  loadSession().then(refresh);
  Zav.live(() => refresh());
})();
