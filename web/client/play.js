// The browser terminal of /play: xterm.js, 80x25 with the PC's 16 colours and
// a font that draws blocks and box lines edge to edge, on a WebSocket to the
// board. The DOM renderer keeps each row as text in the page, for screen
// readers (and the tests).
(function () {
  'use strict';

  // The PC text colours in ANSI order (SGR 30-37, then the bright 90-97).
  const theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const ice = new URLSearchParams(location.search).get('ice') === '1';
  document.body.classList.add(ice ? 'ice' : 'blink');

  // xterm.js reads blink (SGR 5) but never shows it: in blink mode it is
  // passed on as italic (SGR 3, which the board never sends), and the page's
  // style makes italic cells blink.
  function BlinkAsItalic() {
    let state = 0;  // 0 text, 1 after ESC, 2 inside CSI
    let held = [];
    this.filter = function (bytes) {
      const out = [];
      for (const b of bytes) {
        if (state === 0) {
          if (b === 0x1b) { state = 1; held = [b]; } else out.push(b);
        } else if (state === 1) {
          held.push(b);
          if (b === 0x5b) state = 2; else { out.push(...held); state = 0; }
        } else {
          held.push(b);
          if (b >= 0x40 && b <= 0x7e) {
            out.push(...(b === 0x6d ? rewrite(held) : held));
            state = 0;
          } else if (held.length > 64) { out.push(...held); state = 0; }
        }
      }
      return Uint8Array.from(out);
    };
    function rewrite(seq) {
      const params = String.fromCharCode(...seq.slice(2, -1)).split(';')
        .map((p) => (p === '5' ? '3' : p === '25' ? '23' : p));
      const text = '\x1b[' + params.join(';') + 'm';
      return Array.from(text, (c) => c.charCodeAt(0));
    }
  }

  // Why a call ended: the board's close frame says it in plain words; when
  // it does not (the network gone, an old server), the close code does.
  function endedText(event) {
    if (event.reason) return 'The call has ended (' + event.reason + ').';
    if (event.code === 1000) return 'The call has ended.';
    if (event.code === 1001) return 'The call has ended (the board is going down).';
    if (event.code === 1013) return 'The board turned the call away. Try again later.';
    return 'The connection to the board was lost.';
  }

  // On a phone the font is made as large as lets 80 columns fill the width
  // (at most the desktop's 18 px), again on every turn of the phone.
  const kFontSize = 18;
  function fit(term, box) {
    const avail = box.parentElement.clientWidth;
    term.options.fontSize = kFontSize;
    let width = box.querySelector('.xterm-screen').offsetWidth;
    if (width <= avail) return;
    let size = Math.floor(kFontSize * avail / width * 10) / 10;
    for (let i = 0; i < 8 && size > 4; ++i, size -= 0.2) {
      term.options.fontSize = size;
      width = box.querySelector('.xterm-screen').offsetWidth;
      if (width <= avail) break;
    }
  }

  function start() {
    const term = new Terminal({
      cols: 80, rows: 25, scrollback: 0,
      fontFamily: 'GrimboMono, monospace', fontSize: kFontSize, lineHeight: 1, letterSpacing: 0,
      fontWeight: 'normal', fontWeightBold: 'normal', drawBoldTextInBrightColors: true,
      minimumContrastRatio: 1, cursorBlink: false, theme: theme,
    });
    const box = document.getElementById('terminal');
    term.open(box);
    term.focus();

    // A phone (a touch screen): the terminal fitted to the width and the
    // key bar. A desktop page, whatever its width, stays as it was.
    const keys = document.getElementById('keys');
    const touch = window.matchMedia('(pointer: coarse)').matches;
    document.body.classList.toggle('phone', touch);
    keys.hidden = !touch;
    function refit() {
      if (touch) fit(term, box);
    }
    refit();
    window.addEventListener('resize', refit);
    window.addEventListener('orientationchange', refit);

    // A tap on the terminal opens the phone's keyboard: focus inside the tap.
    box.addEventListener('click', () => term.focus());

    const status = document.getElementById('status');
    const againLine = document.getElementById('again-line');
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws' +
                (ice ? '?ice=1' : '');
    let ws = null;

    function send(data) {
      if (!ws || ws.readyState !== WebSocket.OPEN) return;
      const chars = Array.from(data);
      for (let i = 0; i < chars.length; i += 512) ws.send(chars.slice(i, i + 512).join(''));
    }

    function connect() {
      term.reset();
      term.options.disableStdin = false;
      againLine.hidden = true;
      status.textContent = 'Connecting\u2026';
      const blink = ice ? null : new BlinkAsItalic();
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      ws = socket;
      socket.onopen = () => { status.textContent = 'Connected'; };
      socket.onmessage = (event) => {
        const bytes = new Uint8Array(event.data);
        term.write(blink ? blink.filter(bytes) : bytes);
      };
      socket.onclose = (event) => {
        if (ws !== socket) return;
        status.textContent = endedText(event);
        term.options.disableStdin = true;
        againLine.hidden = false;
      };
    }

    document.getElementById('again').addEventListener('click', () => {
      connect();
      term.focus();
    });

    // Keys as a BBS terminal sends them: Backspace is ^H. A long paste goes
    // in pieces well under the board's message limit.
    term.onData((data) => send(data.replace(/\x7f/g, '\b')));

    // The key bar sends what the keyboard's keys send; pressing a button
    // leaves the focus where it was, so the phone's keyboard stays as it is.
    for (const button of keys.querySelectorAll('button')) {
      button.addEventListener('pointerdown', (event) => event.preventDefault());
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => send(button.dataset.key));
    }

    connect();
  }

  // Cells are measured when the terminal opens, so the font comes first.
  document.fonts.load('18px GrimboMono').then(start, start);
})();
