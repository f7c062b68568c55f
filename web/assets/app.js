'use strict';

// The fleet page: one row per module, kept live by zavd's stream at /api/v1/live.
(function () {
  const units = Zav.units;
  let unit = Zav.storedUnit();
  const modules = new Map();
  const rows = new Map();
  let summary = null;
  let sortKey = 'node';
  let filterText = '';
  let show = 'all';

  // Sorted by name, or the worst first: unreachable before reachable, more alarms first;
  // the name decides between equals.
  const orders = {
    node: () => 0,
    link: (a, b) => Number(a.reachable) - Number(b.reachable),
    alarms: (a, b) => b.alarms.active - a.alarms.active || b.alarms.unacknowledged - a.alarms.unacknowledged,
  };

  function before(a, b) {
    return orders[sortKey](a, b) || (a.node < b.node ? -1 : a.node > b.node ? 1 : 0);
  }

  function shown(m) {
    if (show === 'unreachable' && m.reachable) return false;
    if (show === 'alarms' && m.alarms.active === 0 && m.alarms.unacknowledged === 0) return false;
    if (filterText === '') return true;
    return m.node.toLowerCase().includes(filterText) || m.alias.toLowerCase().includes(filterText);
  }

  // Rows moved only where the order changed.
  function arrange() {
    const body = document.getElementById('rows');
    const order = [...modules.values()].sort(before);
    let at = body.firstElementChild;
    for (const m of order) {
      const tr = rows.get(m.node);
      if (tr === at) at = at.nextElementSibling;
      else body.insertBefore(tr, at);
    }
  }

  function text(cell, value) {
    if (cell.textContent !== value) cell.textContent = value;
  }

  function channelText(c) {
    if (c.kind === 'unused') return '\u2013';
    if (c.kind === 'ptc') return c.ptc === null ? '\u2013' : 'PTC ' + c.ptc;
    if (c.celsius === null) return '\u2013';
    return units[unit].of(c.celsius).toFixed(1) + ' ' + units[unit].label;
  }

  function sensorText(m) {
    const faults = m.channels.filter((c) => c.fault === true).length;
    if (m.channels.every((c) => c.kind === 'unused' || c.status === null)) return '\u2013';
    return faults === 0 ? 'ok' : faults + (faults === 1 ? ' fault' : ' faults');
  }

  // The time of day in the browser's zone; the date too when it is not today.
  function sinceText(iso) {
    const when = new Date(iso);
    const time = when.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
    return when.toDateString() === new Date().toDateString() ? time : when.toLocaleDateString() + ' ' + time;
  }

  function relayText(on) {
    return on === null ? '\u2013' : on ? 'on' : 'off';
  }

  function alarmText(a) {
    if (a.active === 0 && a.unacknowledged === 0) return 'none';
    return a.active + ' active, ' + a.unacknowledged + ' unacknowledged';
  }

  function makeRow(node) {
    const tr = document.createElement('tr');
    tr.dataset.node = node;
    for (const name of ['node', 'alias', 'address', 'link', 'ch0', 'ch1', 'ch2', 'sensors',
                        'warning', 'alarm', 'alarms']) {
      const td = document.createElement('td');
      td.className = name.startsWith('ch') ? 'value ' + name : name;
      tr.appendChild(td);
    }
    // The name leads to the module's own page.
    const link = document.createElement('a');
    link.href = '/module/' + encodeURIComponent(node);
    link.textContent = node;
    tr.firstElementChild.appendChild(link);
    return tr;
  }

  function draw(m) {
    let tr = rows.get(m.node);
    if (!tr) {
      tr = makeRow(m.node);
      rows.set(m.node, tr);
      document.getElementById('rows').appendChild(tr);
    }
    const cells = tr.children;
    text(cells[1], m.alias);
    text(cells[2], m.address);
    const state = m.link === 'ok' ? 'reachable' : m.link === 'connecting' ? 'connecting' : 'unreachable';
    text(cells[3], m.link_since ? state + ' since ' + sinceText(m.link_since) : state);
    for (let i = 0; i < 3; ++i) {
      text(cells[4 + i], channelText(m.channels[i]));
      cells[4 + i].classList.toggle('fault', m.channels[i].fault === true);
    }
    text(cells[7], sensorText(m));
    cells[7].classList.toggle('fault', m.channels.some((c) => c.fault === true));
    text(cells[8], relayText(m.warning_relay));
    cells[8].classList.toggle('on', m.warning_relay === true);
    text(cells[9], relayText(m.alarm_relay));
    cells[9].classList.toggle('on', m.alarm_relay === true);
    text(cells[10], alarmText(m.alarms));
    tr.classList.toggle('unreachable', !m.reachable);
    tr.classList.toggle('badge-red', m.alarms.badge === 'red');
    tr.classList.toggle('badge-amber', m.alarms.badge === 'amber');
    tr.hidden = !shown(m);
  }

  function drawCount() {
    if (!summary) return;
    const alarms = summary.alarms === 1 ? '1 alarm' : summary.alarms + ' alarms';
    text(document.getElementById('count'),
         summary.reachable + ' of ' + summary.total + ' reachable, ' + alarms);
  }

  function drawAll() {
    for (const m of modules.values()) draw(m);
    arrange();
    drawCount();
  }

  function chooseUnit(next) {
    unit = next;
    Zav.storeUnit(unit);
    for (const key of Object.keys(units))
      document.getElementById('unit-' + key).classList.toggle('chosen', key === unit);
    drawAll();
  }

  // A change names only what moved: fields replace the held ones, channels by index,
  // where an entry with its kind replaces the channel whole.
  function apply(m, change) {
    for (const [key, value] of Object.entries(change)) {
      if (key !== 'channels') {
        m[key] = value;
        continue;
      }
      for (const [index, channel] of Object.entries(value))
        m.channels[index] = 'kind' in channel ? channel : Object.assign(m.channels[index], channel);
    }
  }

  // False when the message does not fit what the page holds: only a new picture helps.
  function take(message) {
    if (message.type === 'full') {
      modules.clear();
      for (const tr of rows.values()) tr.remove();
      rows.clear();
    }
    const changed = message.changed || [];
    if (changed.some((c) => !modules.has(c.node))) return false;
    for (const m of message.modules) modules.set(m.node, m);
    for (const c of changed) apply(modules.get(c.node), c);
    for (const node of message.removed || []) {
      modules.delete(node);
      const tr = rows.get(node);
      if (tr) tr.remove();
      rows.delete(node);
    }
    summary = message.summary;
    for (const m of message.modules) draw(m);
    for (const c of changed) draw(modules.get(c.node));
    arrange();
    drawCount();
    // The load time benches read: the first whole fleet drawn after navigation.
    if (message.type === 'full' && performance.getEntriesByName('zav-fleet-drawn').length === 0)
      performance.mark('zav-fleet-drawn');
    return true;
  }

  document.addEventListener('DOMContentLoaded', () => {
    for (const key of Object.keys(units))
      document.getElementById('unit-' + key).addEventListener('click', () => chooseUnit(key));
    chooseUnit(unit);
    document.getElementById('filter').addEventListener('input', (event) => {
      filterText = event.target.value.trim().toLowerCase();
      drawAll();
    });
    document.getElementById('show').addEventListener('change', (event) => {
      show = event.target.value;
      drawAll();
    });
    for (const th of document.querySelectorAll('th.sortable')) {
      th.addEventListener('click', () => {
        sortKey = th.dataset.sort;
        for (const other of document.querySelectorAll('th.sortable'))
          other.classList.toggle('sorted', other === th);
        drawAll();
      });
    }
    document.getElementById('sort-node').classList.add('sorted');
    Zav.live(take);
  });
})();
