// The page of qx-web: one QX screen of 80x25 cells in xterm.js, joined to
// its own QXMAIN on the server by a WebSocket. Pictures arrive as sixel
// images and are drawn by the image addon; xterm.js answers QX's questions
// about what it can show and how large its cells are.
import { Terminal } from '@xterm/xterm';
import { ImageAddon } from '@xterm/addon-image';
import '@xterm/xterm/css/xterm.css';
import './page.css';

const kColumns = 80;
const kRows = 25;

const token = new URLSearchParams(location.search).get('token') ?? '';
const status = document.getElementById('status');
const announce = document.getElementById('announce');
const readerSwitch = document.getElementById('screen-reader');
const kept = document.getElementById('kept');
const keptFiles = document.getElementById('kept-files');
const keys = document.getElementById('keys');
const keysLink = document.getElementById('keys-link');

// The screen-reader switch, remembered by the browser: it turns on the
// terminal's screen-reader mode at once, and QX starts with its pictures
// told in words (the words mode) from the next start of the session.
const kReaderSetting = 'qx-screen-reader';
function RememberedReader() {
  try {
    return localStorage.getItem(kReaderSetting) === 'on';
  } catch {
    return false;  // storage refused (a private window): the switch starts off
  }
}
const readerOn = RememberedReader();
readerSwitch.checked = readerOn;

const term = new Terminal({
  screenReaderMode: readerOn,
  cols: kColumns,
  rows: kRows,
  scrollback: 0,
  fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
  fontSize: 15,
  cursorBlink: false,
  allowProposedApi: true,
});
// Pixel-size reports (CSI 14t, 16t, 18t) are switched on by the addon, so
// QX can fit its pictures to the cells.
term.loadAddon(new ImageAddon({ enableSizeReports: true, sixelSupport: true, iipSupport: false }));
term.open(document.getElementById('screen'));
term.focus();
window.term = term;

let sessionId = '';
// The most bytes of typed text (UTF-8) one message may carry, as the server
// says in its first message; it refuses longer ones. A key press, even an
// escape sequence, is far shorter, so only a paste is cut into pieces.
let keyBytes = 0;
// Text typed before the server said how much a message may carry.
let unsent = '';
const encoder = new TextEncoder();
// The session and the kept screens are addressed relative to the page, so
// that they reach the same server however a proxy serves the page (over
// HTTPS, under a path of its own).
// The session asks for the words mode by its name only; the server knows
// what it means.
const screenName = readerOn ? '&screen=words' : '';
const sessionUrl = new URL(`session?token=${encodeURIComponent(token)}${screenName}`, location.href);
sessionUrl.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
const socket = new WebSocket(sessionUrl.href);
socket.binaryType = 'arraybuffer';

// The cell size in the page's pixels, told to the server so that the
// pseudo-terminal reports the same pixel size as xterm.js does.
function SendCellSize() {
  const screen = term.element?.querySelector('.xterm-screen');
  if (!screen || socket.readyState !== WebSocket.OPEN) return;
  const box = screen.getBoundingClientRect();
  const widthPx = Math.round(box.width / kColumns);
  const heightPx = Math.round(box.height / kRows);
  if (widthPx > 0 && heightPx > 0) socket.send(`s${widthPx},${heightPx}`);
}

// The element of each kept file, made once, so that a sound being played
// goes on when another screen is kept. A sound (.wav) is played in the
// page; every file, the sound too, has its download link.
const keptElements = new Map();
function KeptElement(name) {
  if (keptElements.has(name)) return keptElements.get(name);
  const address = `kept/${encodeURIComponent(name)}?token=${encodeURIComponent(token)}&session=${sessionId}`;
  const link = document.createElement('a');
  link.textContent = name;
  link.download = name;
  link.href = address;
  let element = link;
  if (name.endsWith('.wav')) {
    const sound = document.createElement('audio');
    sound.controls = true;
    sound.preload = 'none';
    sound.title = name;
    sound.src = address;
    element = document.createElement('span');
    element.className = 'kept-sound';
    element.append(sound, link);
  }
  keptElements.set(name, element);
  return element;
}

// The server names each kept file once, when it is kept; the page keeps
// the list, in the order of the names.
const keptNames = new Set();
function ShowKeptFiles(names) {
  for (const name of names) keptNames.add(name);
  const all = [...keptNames].sort();
  keptFiles.replaceChildren(...all.map(KeptElement));
  kept.hidden = all.length === 0;
}

socket.addEventListener('open', () => {
  opened = true;
  status.textContent = '';
  SendCellSize();
});
socket.addEventListener('message', (event) => {
  if (typeof event.data !== 'string') {
    term.write(new Uint8Array(event.data));
    return;
  }
  const message = JSON.parse(event.data);
  if (message.session) {
    sessionId = message.session;
    keyBytes = message.keyBytes;
    // The record of the session's keys, as QX writes it key by key: what
    // the link fetches is every key typed up to the moment it is clicked.
    keysLink.href = `kept/keys?token=${encodeURIComponent(token)}&session=${sessionId}`;
    keys.hidden = false;
    SendKeys(unsent);
    unsent = '';
  }
  if (message.kept) ShowKeptFiles(message.kept);
  // The session has kept as much as it may: Ctrl-P now rings twice, and
  // this says why.
  if (message.keptFull) status.textContent = message.keptFull;
});
let opened = false;
socket.addEventListener('close', (event) => {
  // A socket refused at its start (every place taken meanwhile) never opened.
  const lost = opened
    ? 'The connection to QX was lost. Reload the page to start QX again.'
    : 'QX could not be started: every place may be taken. Reload the page to try again.';
  status.textContent = event.reason || lost;
  term.options.disableStdin = true;
});

// TEXT in messages of at most keyBytes bytes each, cut between characters
// (never inside one's UTF-8 bytes, nor between the halves of a surrogate pair).
function SendKeys(text) {
  let piece = '';
  let pieceBytes = 0;
  for (const character of text) {
    const bytes = encoder.encode(character).length;
    if (pieceBytes + bytes > keyBytes && piece) {
      socket.send('k' + piece);
      piece = '';
      pieceBytes = 0;
    }
    piece += character;
    pieceBytes += bytes;
  }
  if (piece) socket.send('k' + piece);
}

term.onData((text) => {
  if (socket.readyState !== WebSocket.OPEN) return;
  if (keyBytes > 0) SendKeys(text);
  else unsent += text;
});
window.addEventListener('resize', SendCellSize);

readerSwitch.addEventListener('change', () => {
  const on = readerSwitch.checked;
  try {
    localStorage.setItem(kReaderSetting, on ? 'on' : 'off');
  } catch {
    // Not remembered; it still holds for this page.
  }
  term.options.screenReaderMode = on;
  status.textContent = on
    ? 'Screen reader on. Reload the page to start QX with its pictures told in words.'
    : 'Screen reader off. Reload the page to start QX with its pictures drawn.';
});

// What changes on the screen, told to a screen reader through a live
// region once the output has settled: a new screen (several rows changed:
// a plot's description with its captions, a menu) is read whole; a move to
// another row (a menu's highlight) reads the row the cursor is on, the
// highlighted item.
const kSettleMs = 150;
const kNewScreenRows = 4;
let shownRows = [];
let shownCursorRow = -1;
let settleTimer = 0;
function Rows() {
  const buffer = term.buffer.active;
  const rows = [];
  for (let row = 0; row < term.rows; ++row) rows.push(buffer.getLine(row)?.translateToString(true) ?? '');
  return rows;
}
function Announce() {
  const rows = Rows();
  const cursorRow = term.buffer.active.cursorY;
  const changed = rows.filter((text, row) => text !== shownRows[row]).length;
  let words = '';
  if (changed >= kNewScreenRows) {
    words = rows.map((text) => text.trim()).filter((text) => text).join('\n');
  } else if (cursorRow !== shownCursorRow) {
    words = rows[cursorRow].trim();
  }
  shownRows = rows;
  shownCursorRow = cursorRow;
  if (words) announce.textContent = words;
}
term.onWriteParsed(() => {
  if (!readerSwitch.checked) return;
  clearTimeout(settleTimer);
  settleTimer = setTimeout(Announce, kSettleMs);
});
