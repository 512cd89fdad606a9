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

  function start() {
    const term = new Terminal({
      cols: 80, rows: 25, scrollback: 0,
      fontFamily: 'GrimboMono, monospace', fontSize: 18, lineHeight: 1, letterSpacing: 0,
      fontWeight: 'normal', fontWeightBold: 'normal', drawBoldTextInBrightColors: true,
      minimumContrastRatio: 1, cursorBlink: false, theme: theme,
    });
    term.open(document.getElementById('terminal'));
    term.focus();

    const status = document.getElementById('status');
    const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws' +
                (ice ? '?ice=1' : '');
    const ws = new WebSocket(url);
    ws.binaryType = 'arraybuffer';
    const blink = ice ? null : new BlinkAsItalic();

    ws.onopen = () => { status.textContent = 'Connected'; };
    ws.onmessage = (event) => {
      const bytes = new Uint8Array(event.data);
      term.write(blink ? blink.filter(bytes) : bytes);
    };
    // The board's close frame says why the call ended, in plain words.
    ws.onclose = (event) => {
      const why = event.reason ? ' (' + event.reason + ')' : '';
      status.textContent = 'The call has ended' + why + '. Reload the page to call again.';
      term.options.disableStdin = true;
    };

    // Keys as a BBS terminal sends them: Backspace is ^H. A long paste goes
    // in pieces well under the board's message limit.
    term.onData((data) => {
      if (ws.readyState !== WebSocket.OPEN) return;
      const chars = Array.from(data.replace(/\x7f/g, '\b'));
      for (let i = 0; i < chars.length; i += 512) ws.send(chars.slice(i, i + 512).join(''));
    });
  }

  // Cells are measured when the terminal opens, so the font comes first.
  document.fonts.load('18px GrimboMono').then(start, start);
})();
