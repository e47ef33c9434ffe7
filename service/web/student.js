// The students' page: join a room, sit at a workplace, follow the teacher's task and play it.
// The service keeps the game; this page shows it and sends moves. A live link brings every
// change at once; while it is down the page asks by itself, and it comes back on its own.

import { Board, parseArrows, parseMarks, parsePieceSet, parseMove } from './board.js';
import { onLanguageChange, startLanguage, t } from './lang.js';
import { Sounds } from './sound.js';

const STORE_KEY = 'tavlora.workplace';
const $ = (id) => document.getElementById(id);

const view = {
  join: $('join'), lesson: $('lesson'), form: $('join-form'), room: $('room-code'),
  name: $('user-name'), joinButton: $('join-button'), joinError: $('join-error'),
  studentName: $('student-name'), roomLabel: $('room-label'), link: $('link-state'),
  leave: $('leave-button'), caption: $('caption'), svg: $('board'), status: $('status'),
  statusText: $('status-text'), turnIcon: $('turn-icon'), boardWrap: $('board-wrap'),
  message: $('message'), movesLeft: $('moves-left'), moves: $('moves'),
  moveForm: $('move-form'), moveInput: $('move-input'), sound: $('sound-button'),
};

const sounds = new Sounds();

let seat = null;   // { room, workplace, key, name }
let board = null;
let state = null;  // the newest state from the service
let socket = null;
let socketLive = false;
let reconnectDelay = 500;
let reconnectTimer = 0;
let pollTimer = 0;
let lastHeard = 0;
let aliveSeconds = 15;
let messageTimer = 0;
let message = null;      // { key, values, tone } of the line under the status
let joinError = null;    // the key of the join form's error
let sentMove = '';       // the last move this page sent, so its own move plays no sound
let owed = -1;           // the version the live link opened at, while the page may lack it; else -1
let asking = 0;          // requests for the state on their way

// --- room codes ---

const digits = (text) => (text || '').replace(/\D/g, '');
const grouped = (code) => [code.slice(0, 3), code.slice(3, 6), code.slice(6, 10)]
  .filter(Boolean).join(' ');

view.room.addEventListener('input', () => {
  view.room.value = grouped(digits(view.room.value).slice(0, 10));
});

// --- the service ---

async function call(path) {
  const headers = seat ? { TVLStudent: seat.key } : {};
  const response = await fetch(path, { headers, cache: 'no-store' });
  return response.json();
}

function loadSeat() {
  try {
    const s = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
    if (s && /^\d{10}$/.test(s.room) && /^\d{10}$/.test(s.workplace) && s.key) return s;
  } catch (e) { /* a damaged entry is forgotten */ }
  return null;
}

function saveSeat() {
  try {
    if (seat) localStorage.setItem(STORE_KEY, JSON.stringify(seat));
    else localStorage.removeItem(STORE_KEY);
  } catch (e) { /* private windows may refuse storage; the seat lives until the page closes */ }
}

// --- screens ---

// Errors of the join form, kept as keys so a change of language shows them anew.
function showJoinError(key) {
  joinError = key;
  view.joinError.textContent = key ? t(key) : '';
}

function showJoin(room, name, error) {
  view.lesson.hidden = true;
  view.join.hidden = false;
  view.room.value = grouped(room || '');
  view.name.value = name || '';
  showJoinError(error || '');
  view.joinButton.disabled = false;
  (room ? view.name : view.room).focus();
}

// The service's refusals of a join, by its texts.
const JOIN_REFUSALS = {
  'Not found': 'ErrorNoLesson',
  'Bad identifier': 'ErrorNoLesson',
  'The room is full': 'ErrorLessonFull',
  'Bad name': 'ErrorBadName',
};

view.form.addEventListener('submit', async (event) => {
  event.preventDefault();
  const room = digits(view.room.value);
  const name = view.name.value.trim();
  if (room.length !== 10) { showJoinError('ErrorCodeDigits'); return; }
  if (!name) { showJoinError('ErrorNoName'); return; }
  view.joinButton.disabled = true;
  showJoinError('');
  try {
    seat = null;
    const reply = await call(`/student/join/${room}/${encodeURIComponent(name)}`);
    if (reply.success !== 1) {
      view.joinButton.disabled = false;
      showJoinError(JOIN_REFUSALS[reply.errorDescription] || 'ErrorJoinFailed');
      return;
    }
    seat = { room, workplace: reply.workplace_id, key: reply.student_key, name };
    saveSeat();
    state = null;
    enterLesson();
  } catch (e) {
    view.joinButton.disabled = false;
    showJoinError('ErrorUnreachable');
  }
});

view.leave.addEventListener('click', async () => {
  const leaving = seat;
  closeSocket();
  clearTimeout(pollTimer);
  seat = null;
  state = null;
  saveSeat();
  if (leaving) {
    try {
      await fetch(`/student/leave/${leaving.workplace}`, { headers: { TVLStudent: leaving.key } });
    } catch (e) { /* the teacher sees the seat go quiet anyway */ }
  }
  showJoin(leaving ? leaving.room : '', leaving ? leaving.name : '');
});

// first: a state already fetched, or nothing.
function enterLesson(first) {
  view.join.hidden = true;
  view.lesson.hidden = false;
  view.studentName.textContent = seat.name;
  view.roomLabel.textContent = t('RoomLabel', { code: grouped(seat.room) });
  const before = state; // one the live link brought while the page was loading
  if (first && first.success === 1) apply(first);
  else if (!state) resync();
  if (state && state === before) render();
  catchUp();
  if (!socket) openSocket();
}

// --- the live link ---

function wsUrl() {
  const meta = document.querySelector('meta[name="tavlora-ws-port"]');
  const port = meta && /^\d+$/.test(meta.content) ? meta.content : '13207';
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  return `${scheme}://${location.hostname}:${port}/ws/student/${seat.workplace}`;
}

function setLink(live) {
  socketLive = live;
  view.link.dataset.state = live ? 'live' : 'lost';
  view.link.dataset.title = live ? 'LinkLive' : 'LinkLost';
  view.link.title = t(view.link.dataset.title);
  // Without the link the page asks for the state by itself.
  clearTimeout(pollTimer);
  if (!live && seat) pollTimer = setTimeout(poll, 3000);
}

async function poll() {
  if (!seat || socketLive) return;
  await resync();
  if (!socketLive && seat) pollTimer = setTimeout(poll, 3000);
}

function openSocket() {
  closeSocket();
  if (!seat) return;
  let ws;
  try { ws = new WebSocket(wsUrl()); } catch (e) { scheduleReconnect(); return; }
  socket = ws;
  ws.onopen = () => { if (socket === ws && seat) ws.send('key ' + seat.key); };
  ws.onmessage = (event) => {
    if (socket !== ws) return;
    lastHeard = Date.now();
    let data;
    try { data = JSON.parse(event.data); } catch (e) { return; }
    if (data.type === 'welcome') {
      aliveSeconds = data.alive_seconds || aliveSeconds;
      reconnectDelay = 500;
      setLink(true);
      // Whatever changed while the link was down; a welcome without a version always asks.
      owed = Number.isInteger(data.version) ? data.version : Infinity;
      catchUp();
    } else if (data.type === 'state') {
      apply(data);
    }
  };
  ws.onclose = () => {
    if (socket !== ws) return;
    socket = null;
    setLink(false);
    scheduleReconnect();
  };
}

function closeSocket() {
  clearTimeout(reconnectTimer);
  if (socket) {
    const ws = socket;
    socket = null;
    ws.onclose = null;
    ws.close();
  }
  socketLive = false;
  owed = -1;
}

function scheduleReconnect() {
  clearTimeout(reconnectTimer);
  if (!seat) return;
  reconnectTimer = setTimeout(openSocket, reconnectDelay);
  reconnectDelay = Math.min(reconnectDelay * 2, 5000);
}

// A link that has gone quiet is dead even when the system has not noticed yet.
setInterval(() => {
  if (socket && socketLive && Date.now() - lastHeard > (3 * aliveSeconds + 5) * 1000) {
    const ws = socket;
    socket = null;
    ws.onclose = null;
    ws.close();
    setLink(false);
    scheduleReconnect();
  }
}, 5000);

window.addEventListener('online', () => { if (seat && !socketLive) openSocket(); });
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible' && seat) {
    if (!socketLive) openSocket();
    resync();
  }
});

async function resync() {
  if (!seat) return;
  const current = seat;
  asking += 1;
  try {
    const reply = await call(`/student/state/${current.workplace}`);
    if (seat !== current) return;
    if (reply.success === 1) { apply(reply); return; }
    if (reply.errorDescription === 'Not found') {
      // The seat is gone (the room was closed or the key is stale): join again.
      closeSocket();
      seat = null;
      saveSeat();
      showJoin(current.room, current.name, 'SeatGone');
    }
  } catch (e) {
    if (!socketLive) setLink(false);
  } finally {
    asking -= 1;
    catchUp();
  }
}

// The live link brings every change after it opened. One that came before, a request fetches,
// unless the page holds a state at least as new as the link's or a request is on its way (its
// answer is looked at here again).
function catchUp() {
  if (owed < 0 || asking || !seat) return;
  if (!(state && state.version >= owed)) resync();
  owed = -1;
}

// --- the game ---

function apply(next) {
  if (state && next.version < state.version) return; // an older state overtaken by a newer
  const before = state;
  const first = !state;
  const reloaded = state && next.reload_seq !== state.reload_seq;
  const asked = state && next.update_seq !== state.update_seq;
  state = next;
  if (reloaded) flash('NewTask', null, 'good');
  if (asked) call(`/student/alive/${seat.workplace}`).catch(() => {});
  if (before) soundOf(before, next);
  render(first);
}

// The sound of a change, as the teacher's boards sound it: a new task, the other side's
// answer, a mate (won or lost). The child's own moves are quiet.
function soundOf(before, next) {
  if (next.reload_seq !== before.reload_seq) {
    sounds.play('NewPosition');
  } else if (next.status === 'checkmate' && before.status !== 'checkmate') {
    sounds.play(next.to_move !== next.student_side ? 'Checkmate' : 'CheckmateSelf');
  } else if (next.current_position !== before.current_position && next.last_move &&
             next.last_move !== sentMove) {
    sounds.play('NewMove');
  }
}

function caption(text) {
  // Only "<br>" breaks the line; everything else is text, never markup.
  view.caption.textContent = '';
  (text || '').split('<br>').forEach((part, i) => {
    if (i) view.caption.appendChild(document.createElement('br'));
    view.caption.appendChild(document.createTextNode(part));
  });
}

const bySide = (side, white, black) => (side === 'b' ? black : white);

// The line under the board, from the codes of the state: [text, tone].
function statusLine(s) {
  if (s.status === 'checkmate') {
    return s.to_move !== s.student_side ? [t('StatusWon'), 'good'] : [t('StatusLost'), 'stop'];
  }
  if (s.status === 'draw') return [t('StatusDraw'), 'wait'];
  switch (s.reason) {
    case 'no_task': return [t('StatusNoTask'), 'wait'];
    case 'moves_off': return [t('StatusMovesOff'), 'wait'];
    case 'limit': return [t('StatusLimit'), 'wait'];
    case 'no_moves': return [t('StatusNoMoves'), 'wait'];
    case 'waiting':
      if (s.waiting === 'engine') return [t('StatusEngine'), 'wait'];
      if (s.waiting === 'teacher') return [t('StatusTeacher'), 'wait'];
      if (s.waiting === 'unavailable') return [t('StatusUnavailable'), 'stop'];
      return [t(bySide(s.to_move, 'WhiteToMove', 'BlackToMove')), 'wait'];
    default: break;
  }
  const who = s.to_move === s.student_side
    ? t(bySide(s.to_move, 'YourMoveWhite', 'YourMoveBlack'))
    : t(bySide(s.to_move, 'MoveForWhite', 'MoveForBlack'));
  return [s.check ? t('Check', { text: who }) : who, s.check ? 'stop' : 'good'];
}

// The side whose move it is while a game goes on, else ''.
const turnOf = (s) => (s.current_position && s.reason !== 'game_over' ? s.to_move : '');

function render() {
  if (!board) return; // the piece set is still on its way; the state waits in `state`
  const p = state.parameters || {};
  // The teacher may rename the student.
  view.studentName.textContent = state.user_name || seat.name;
  caption(p.puzzle_task || '');
  const arrows = [
    ...parseArrows(p.arrows, 0), ...parseArrows(p.danger_arrows, 1),
    ...parseArrows(p.white_arrows, 2), ...parseArrows(p.black_arrows, 3),
  ];
  const orientation = p.orientation === 'b' || p.orientation === 'w' ? p.orientation : state.student_side;
  board.set({
    fen: state.current_position,
    white: orientation !== 'b',
    marks: parseMarks(p.selected),
    arrows,
    legal: state.legal || null,
    lastMove: state.last_move || '',
    check: state.check === 1,
    interactive: state.may_move === 1,
    toMove: state.to_move,
    turn: turnOf(state),
  });
  renderStatus();
  view.moves.textContent = state.moves || '';
  // When the board first becomes playable after the page loaded: the measure of a fast page.
  if (state.may_move === 1 && !performance.getEntriesByName('tavlora-playable').length)
    performance.mark('tavlora-playable');
}

// The texts that follow the language: the status line, the moves left, the message.
function renderStatus() {
  if (!state) return;
  const [text, tone] = statusLine(state);
  view.statusText.textContent = text;
  view.status.dataset.tone = tone;
  view.status.dataset.reason = state.status || state.reason || (state.may_move ? 'your_move' : '');
  // A king of the side to move beside the line, and a ring round the board while it is the
  // child's move: whose turn it is, without reading.
  const turn = turnOf(state);
  view.status.dataset.turn = turn;
  view.turnIcon.firstElementChild.setAttribute('class', 'piece ' + (turn === 'b' ? 'black' : 'white'));
  view.boardWrap.dataset.turn = state.may_move === 1 ? 'you' : turn ? 'other' : '';
  view.movesLeft.textContent = state.moves_left > 0 && state.may_move
    ? t('MovesLeft', { count: state.moves_left }) : '';
  view.message.textContent = message ? t(message.key, message.values) : '';
}

function flash(key, values, tone) {
  message = { key, values, tone };
  view.message.textContent = t(key, values);
  view.message.dataset.tone = tone || '';
  clearTimeout(messageTimer);
  messageTimer = setTimeout(() => { message = null; view.message.textContent = ''; }, 3500);
}

// The service's refusals of a move, by its texts.
const REFUSALS = {
  'Illegal move': 'RefusedIllegal',
  'Moves are off': 'RefusedMovesOff',
  'Not your move': 'RefusedNotYourMove',
  'No moves are left in this task': 'RefusedLimit',
  'The game is over': 'RefusedGameOver',
  'No position to move on': 'RefusedNoTask',
};

async function onMove(move, refusedLocally) {
  if (!move) {
    if (refusedLocally) flash('RefusedIllegal');
    return;
  }
  const current = seat;
  const text = `${move.from}${move.to}${move.promotion.toLowerCase()}`;
  sentMove = text;
  try {
    const reply = await call(`/student/move/${current.workplace}/${text}`);
    if (seat !== current) return;
    if (reply.success === 1) {
      message = null;
      view.message.textContent = '';
      // A typed move is gone from the box once played; one the service refused stays there.
      view.moveInput.value = '';
      apply(reply);
    } else {
      board.refused();
      flash(REFUSALS[reply.errorDescription] || 'RefusedOther');
      resync();
    }
  } catch (e) {
    board.refused();
    flash('MoveNotSent');
  }
}

// --- a typed move, for a child who cannot drag ---

view.moveForm.addEventListener('submit', (event) => {
  event.preventDefault();
  if (!board || !state) return;
  const typed = view.moveInput.value;
  const move = parseMove(typed);
  if (!move) {
    // Letters of another alphabet: most likely the keyboard is set to another language.
    flash(/[^\x00-\x7f]/.test(typed) ? 'TypedLatin' : 'TypedFormat');
    return;
  }
  // The board itself says when a move is illegal; the text stays until the move is played.
  const refusal = board.typedMove(move.from, move.to, move.promotion);
  if (refusal === 'not_now') flash('TypedNotNow');
  else if (refusal === 'no_piece') flash('TypedNoPiece', { square: move.from });
});

// --- sound and language switches ---

function showSound(muted) {
  view.sound.setAttribute('aria-pressed', String(!muted));
  view.sound.dataset.label = view.sound.dataset.title = muted ? 'SoundOff' : 'SoundOn';
  view.sound.setAttribute('aria-label', t(view.sound.dataset.label));
  view.sound.title = t(view.sound.dataset.title);
}

view.sound.addEventListener('click', () => sounds.setMuted(!sounds.muted));
sounds.onMutedChange(showSound);

onLanguageChange(() => {
  if (seat) view.roomLabel.textContent = t('RoomLabel', { code: grouped(seat.room) });
  if (joinError) view.joinError.textContent = t(joinError);
  renderStatus();
});

// --- start ---

async function start() {
  startLanguage();
  showSound(sounds.muted);
  const wanted = digits(new URLSearchParams(location.search).get('id'));
  const roomParam = wanted.length === 10 ? wanted : '';
  const stored = loadSeat();
  const resume = stored && (!roomParam || roomParam === stored.room);
  // The piece set, the state and the live link all at once: a returning student plays sooner.
  const piecesText = fetch('/web/pieces.pset', { mode: 'cors', credentials: 'same-origin' })
    .then((r) => r.text()).catch(() => '');
  if (resume) {
    seat = stored;
    asking += 1; // the first state, looked at once the board is ready
    openSocket();
  }
  const first = resume ? call(`/student/state/${seat.workplace}`).catch(() => null) : null;
  board = new Board(view.svg, parsePieceSet(await piecesText), onMove);
  if (!resume) {
    showJoin(roomParam, stored ? stored.name : '');
    return;
  }
  const reply = await first;
  asking -= 1;
  enterLesson(reply);
}

start();
