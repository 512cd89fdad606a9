// The board page, /, kept up to date: every few seconds, while the page is
// in view, who is on and the three lists are fetched from /api and the
// tables drawn again in the markup the server gives them. Names go in as
// text, never as markup. A hidden tab asks nothing.
(function () {
  'use strict';

  const kEvery = 4000;
  const kBlock = '\u25a0';
  const kBarBlocks = 30;
  const kLists = ['victims', 'cursers', 'curses'];

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function row(cells) {
    const tr = el('tr');
    for (const c of cells) tr.appendChild(c);
    return tr;
  }

  function drawWho(who) {
    const tbody = document.querySelector('#who tbody');
    if (!tbody) return;
    const rows = who.nodes.map((n) => n.free
      ? row([el('td', 'node', String(n.node)), el('td', 'free', 'free'), el('td')])
      : row([el('td', 'node', String(n.node)), el('td', 'caller', n.caller),
             el('td', 'doing', n.activity)]));
    tbody.replaceChildren(...rows);
  }

  function drawList(list) {
    const section = document.getElementById(list.list);
    if (!section) return;
    const parts = [el('h2', null, list.title)];
    if (list.rows.length === 0) {
      parts.push(el('p', 'empty', 'No curses yet.'));
    } else {
      const table = el('table');
      const head = el('thead');
      head.appendChild(row(['Name', 'Curses', 'Share', ''].map((t) => el('th', null, t))));
      const body = el('tbody');
      for (const r of list.rows) {
        const bar = el('td', 'bar');
        bar.setAttribute('aria-hidden', 'true');
        bar.appendChild(el('span', 'on', kBlock.repeat(r.bar)));
        bar.appendChild(el('span', 'off', kBlock.repeat(kBarBlocks - r.bar)));
        body.appendChild(row([el('td', 'name', r.name), el('td', 'count', String(r.count)),
                              el('td', 'percent', r.percent + '%'), bar]));
      }
      table.appendChild(head);
      table.appendChild(body);
      parts.push(table);
      parts.push(el('p', 'total', list.total + (list.total === 1 ? ' curse' : ' curses') + ' in all'));
    }
    section.replaceChildren(...parts);
  }

  // The server answers an unchanged list with 304: no-cache asks it so.
  function get(path) {
    return fetch(path, { cache: 'no-cache' }).then((r) => {
      if (!r.ok) throw new Error(path + ': ' + r.status);
      return r.json();
    });
  }

  let timer = null;
  function refresh() {
    timer = null;
    const lists = kLists.map((l) => get('/api/stats/' + l).then(drawList));
    Promise.all([get('/api/who').then(drawWho), ...lists])
      .catch(() => {})  // the board is away for a moment: try again later
      .finally(schedule);
  }

  function schedule() {
    if (timer === null && document.visibilityState === 'visible')
      timer = setTimeout(refresh, kEvery);
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      if (timer !== null) clearTimeout(timer);
      refresh();  // back in view: what changed meanwhile, at once
    } else if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  });
  schedule();
})();
