'use strict';

// The module page: live values and thresholds from /api/v1/modules/<node>, fetched again
// on each message of the live stream, and the chart of its history, min/max bands per
// bucket with gaps, sensor faults and relay periods shaded.
(function () {
  const units = Zav.units;
  const node = decodeURIComponent(window.location.pathname.replace(/^\/module\//, ''));
  const api = '/api/v1/modules/' + encodeURIComponent(node);
  const colors = ['#2a5db0', '#208040', '#c05000'];
  const shades = {
    gap: 'rgba(128, 128, 128, 0.25)',
    sensor_fault: 'rgba(160, 60, 200, 0.18)',
    warning_relay: 'rgba(240, 160, 0, 0.9)',
    alarm_relay: 'rgba(224, 32, 32, 0.9)',
  };
  let unit = Zav.storedUnit();
  let module = null;
  let history = null;
  let hours = 24;
  let shown = null; // [from, to] of the chart's window, zoomed or not
  let chart = null;
  let draws = 0;
  let loads = 0; // a reply to an earlier range than the last asked for is dropped
  let loadedAt = 0;
  let fetching = false;
  let again = false;

  const byId = (id) => document.getElementById(id);

  function text(id, value) {
    const cell = byId(id);
    if (cell.textContent !== value) cell.textContent = value;
  }

  function degrees(celsius) {
    return celsius === null ? '\u2013' : units[unit].of(celsius).toFixed(1) + ' ' + units[unit].label;
  }

  function channelText(c) {
    if (c.kind === 'unused') return 'not in use';
    if (c.kind === 'ptc') return c.ptc === null ? '\u2013' : 'PTC ' + c.ptc;
    return degrees(c.celsius);
  }

  function statusText(c) {
    if (c.kind === 'unused' || c.status === null) return '\u2013';
    return c.fault ? (c.status === 2 ? 'wire breakage' : 'short circuit') : 'ok';
  }

  function relayText(on) {
    return on === null ? '\u2013' : on ? 'on' : 'off';
  }

  function drawModule() {
    if (!module) return;
    text('title', module.alias ? module.node + ' \u2013 ' + module.alias : module.node);
    document.title = 'ZAV ' + module.node;
    const state = module.link === 'ok' ? 'reachable' : module.link === 'connecting' ? 'connecting' : 'unreachable';
    text('link', module.address + ': ' + state);
    byId('link').classList.toggle('lost', !module.reachable);
    for (let i = 0; i < 3; ++i) {
      text('ch' + i, channelText(module.channels[i]));
      byId('ch' + i).classList.toggle('fault', module.channels[i].fault === true);
      text('status' + i, statusText(module.channels[i]));
      byId('status' + i).classList.toggle('fault', module.channels[i].fault === true);
    }
    text('warning-threshold', degrees(module.warning_threshold_celsius));
    text('alarm-threshold', degrees(module.alarm_threshold_celsius));
    text('warning-relay', relayText(module.warning_relay));
    text('alarm-relay', relayText(module.alarm_relay));
    const a = module.alarms;
    text('alarms', a.active === 0 && a.unacknowledged === 0 ? 'none'
      : a.active + ' active, ' + a.unacknowledged + ' unacknowledged');
  }

  function refuse(message) {
    text('title', node);
    byId('module').hidden = true;
    const m = byId('message');
    m.textContent = message;
    m.hidden = false;
  }

  // One request at a time; messages that come meanwhile ask for one more after it.
  function fetchModule() {
    if (fetching) {
      again = true;
      return;
    }
    fetching = true;
    fetch(api).then((reply) => reply.json().then((body) => {
      if (reply.status === 404) {
        refuse('No module "' + node + '" in this fleet (' + body.error + ').');
        return;
      }
      if (!reply.ok) throw new Error(body.error);
      const first = module === null;
      module = body;
      drawModule();
      if (first) loadHistory();
    })).catch(() => {}).finally(() => {
      fetching = false;
      if (again) {
        again = false;
        fetchModule();
      }
    });
  }

  function csvLink(from, to) {
    byId('download').href = api + '/history.csv?from=' + Math.floor(from) + '&to=' + Math.ceil(to);
  }

  // Rows for the chart: [time, [min, last, max] per channel]; a hole or a gap without
  // values breaks the lines instead of joining them across.
  function rows() {
    const of = units[unit].of;
    // Empty rows at both ends: the chart shows the range asked for, not only its data.
    const out = [];
    if (history.buckets.length === 0 || history.buckets[0].time > history.from)
      out.push([new Date(history.from), null, null, null]);
    let next = null;
    for (const b of history.buckets) {
      if (next !== null && b.time > next) out.push([new Date(next), null, null, null]);
      const row = [new Date(b.time)];
      for (const c of b.channels) row.push(c === null ? null : [of(c.min), of(c.last), of(c.max)]);
      if (b.gap && b.channels.every((c) => c === null)) row.fill(null, 1);
      out.push(row);
      next = b.time + history.bucket_ms;
    }
    out.push([new Date(history.to), null, null, null]);
    return out;
  }

  function shade(ctx, area, g) {
    const span = (list, top, height, color) => {
      ctx.fillStyle = color;
      for (const [from, to] of list) {
        const x = g.toDomXCoord(from);
        const w = Math.max(1, g.toDomXCoord(to) - x);
        ctx.fillRect(x, top, w, height);
      }
    };
    const p = history.periods;
    span(p.gap, area.y, area.h, shades.gap);
    span(p.sensor_fault, area.y, area.h, shades.sensor_fault);
    span(p.warning_relay, area.y + area.h - 12, 6, shades.warning_relay);
    span(p.alarm_relay, area.y + area.h - 6, 6, shades.alarm_relay);
    if (!module) return;
    ctx.setLineDash([6, 4]);
    for (const [value, color] of [[module.warning_threshold_celsius, shades.warning_relay],
                                  [module.alarm_threshold_celsius, shades.alarm_relay]]) {
      if (value === null) continue;
      const y = g.toDomYCoord(units[unit].of(value));
      ctx.strokeStyle = color;
      ctx.beginPath();
      ctx.moveTo(area.x, y);
      ctx.lineTo(area.x + area.w, y);
      ctx.stroke();
    }
    ctx.setLineDash([]);
  }

  // The legend in plain text, from the page: the library's own sets style attributes,
  // which the page's policy refuses, so it is left out.
  Dygraph.PLUGINS = Dygraph.PLUGINS.filter((p) => p !== Dygraph.Plugins.Legend);

  function legend(event, x, points) {
    const line = [new Date(x).toLocaleString()];
    for (const p of points) {
      if (p.yval === null || Number.isNaN(p.yval)) continue;
      line.push(p.name + ': ' + p.yval.toFixed(1) + ' ' + units[unit].label);
    }
    byId('legend').textContent = line.join('   ');
  }

  function draw() {
    const data = rows();
    const visibility = [0, 1, 2].map((i) => history.buckets.some((b) => b.channels[i] !== null));
    const options = {
      labels: ['Time', 'Channel 1', 'Channel 2', 'Channel 3'],
      customBars: true,
      colors,
      visibility,
      ylabel: 'Temperature (' + units[unit].label + ')',
      dateWindow: shown,
      highlightCallback: legend,
      unhighlightCallback: () => { byId('legend').textContent = ''; },
      underlayCallback: shade,
      // Zoomed out again by a double-click, the chart follows the time again.
      zoomCallback: (from, to) => {
        shown = chart.isZoomed('x') ? [from, to] : null;
        csvLink(shown ? from : history.from, shown ? to : history.to);
      },
      drawCallback: () => {
        byId('chart').dataset.draws = String(++draws);
        performance.mark('zav-chart-drawn');
      },
    };
    if (chart) {
      chart.updateOptions(Object.assign({ file: data }, options));
    } else {
      chart = new Dygraph(byId('chart'), data, options);
    }
  }

  function loadHistory() {
    const to = Date.now();
    const from = to - hours * 3600 * 1000;
    const points = Math.max(100, Math.min(4000, byId('chart').clientWidth || 1000));
    const load = ++loads;
    shown = null;
    loadedAt = to;
    csvLink(from, to);
    fetch(api + '/history?from=' + from + '&to=' + to + '&points=' + points)
      .then((reply) => reply.json().then((body) => {
        if (!reply.ok) throw new Error(body.error);
        if (load !== loads) return;
        history = body;
        draw();
      }))
      .catch((error) => { byId('legend').textContent = 'History not read: ' + error.message; });
  }

  function chooseUnit(next) {
    unit = next;
    Zav.storeUnit(unit);
    for (const key of Object.keys(units))
      byId('unit-' + key).classList.toggle('chosen', key === unit);
    drawModule();
    if (history) draw();
  }

  function chooseRange(button) {
    hours = Number(button.dataset.hours);
    for (const b of document.querySelectorAll('.ranges button'))
      b.classList.toggle('chosen', b === button);
    if (module) loadHistory();
  }

  document.addEventListener('DOMContentLoaded', () => {
    for (const key of Object.keys(units))
      byId('unit-' + key).addEventListener('click', () => chooseUnit(key));
    chooseUnit(unit);
    for (const button of document.querySelectorAll('.ranges button'))
      button.addEventListener('click', () => chooseRange(button));
    // "?range=7d" opens the page on that range: a link can name one.
    const asked = new URLSearchParams(window.location.search).get('range');
    chooseRange(byId('range-' + asked) || byId('range-24h'));
    fetchModule();
    // The live stream only says when something changed; what changed is read anew.
    Zav.live(() => fetchModule());
    // The chart moves on with time unless the user zoomed into it, once a minute or once
    // a bucket, whichever is longer: a month's chart changes no faster.
    window.setInterval(() => {
      const every = Math.max(60 * 1000, history ? history.bucket_ms : 0);
      if (module && !shown && Date.now() - loadedAt >= every) loadHistory();
    }, 15 * 1000);
  });
})();
