// The pages' texts: one table per language, the same keys in each. The page speaks the first
// of the browser's preferred languages that has a table, or the one the child picked (kept in
// the browser). "{name}" in a text is filled in by the caller.
//
// Elements name their texts in the markup: data-text (the text), data-placeholder,
// data-label (aria-label) and data-title (the hint).

export const TABLES = {
  en: {
    LanguageName: 'English',
    LanguageSwitch: 'Language',
    StudentPageTitle: 'Tavlora — chess lesson',
    RoomPageTitle: 'Tavlora — join the lesson',
    JoinTitle: 'Join the chess lesson',
    RoomCode: 'Room code',
    YourName: 'Your name',
    NamePlaceholder: 'First name',
    JoinButton: 'Sit at the board',
    LeaveButton: 'Leave',
    RoomLabel: 'Room {code}',
    LinkConnecting: 'Connecting to the lesson…',
    LinkLive: 'Connected to the lesson',
    LinkLost: 'Reconnecting…',
    BoardLabel: 'Chess board',
    SoundOn: 'Sound is on',
    SoundOff: 'Sound is off',
    ErrorCodeDigits: 'The room code has ten digits.',
    ErrorNoName: 'Please type your name.',
    ErrorBadName: 'Please type a shorter name.',
    ErrorNoLesson: 'There is no lesson with this code. Check it with your teacher.',
    ErrorLessonFull: 'This lesson is full.',
    ErrorJoinFailed: 'That did not work. Try again, or ask your teacher.',
    ErrorUnreachable: 'The lesson cannot be reached. Try again in a moment.',
    SeatGone: 'Your seat is no longer there. Please join again.',
    StatusWon: 'Checkmate! Well done!',
    StatusLost: 'Checkmate. This time the other side won.',
    StatusDraw: "It's a draw.",
    StatusNoTask: 'Waiting for the teacher to send a task…',
    StatusMovesOff: 'Moves are off — watch the board.',
    StatusLimit: 'No moves left in this task.',
    StatusNoMoves: 'No moves are possible.',
    StatusEngine: 'The computer is thinking…',
    StatusTeacher: 'Waiting for the teacher…',
    StatusUnavailable: 'No answer will come: the computer is not available.',
    WhiteToMove: 'White to move',
    BlackToMove: 'Black to move',
    YourMoveWhite: 'Your move (White)',
    YourMoveBlack: 'Your move (Black)',
    MoveForWhite: 'Move for White',
    MoveForBlack: 'Move for Black',
    Check: 'Check! {text}',
    MovesLeft: 'Moves left: {count}',
    NewTask: 'A new task!',
    RefusedIllegal: 'That move is not allowed.',
    RefusedMovesOff: 'Moves are off right now.',
    RefusedNotYourMove: 'Please wait for the answer.',
    RefusedLimit: 'No moves left in this task.',
    RefusedGameOver: 'The game is over.',
    RefusedNoTask: 'Wait for the task.',
    RefusedOther: 'The move was not taken.',
    MoveNotSent: 'The lesson cannot be reached; the move was not sent.',
    TypeMoveLabel: 'Type a move',
    TypeMovePlaceholder: 'e2e4',
    TypeMoveButton: 'Move',
    TypedFormat: 'Type where the piece stands and where it goes, like e2e4.',
    TypedLatin: 'Please type with English letters, like e2e4.',
    TypedNoPiece: 'There is no piece of yours on {square}.',
    TypedNotNow: 'You cannot move right now.',
    RoomHint: 'Open this address or scan the code:',
    RoomQrLabel: "QR code of the lesson's address",
    NoRoom: 'No room',
    NoRoomHelp: 'This page needs the room: /room-code/?id= followed by its ten digits.',
  },
  ru: {
    LanguageName: 'Русский',
    LanguageSwitch: 'Язык',
    StudentPageTitle: 'Tavlora — урок шахмат',
    RoomPageTitle: 'Tavlora — вход на урок',
    JoinTitle: 'Заходи на урок шахмат',
    RoomCode: 'Код комнаты',
    YourName: 'Твоё имя',
    NamePlaceholder: 'Имя',
    JoinButton: 'Сесть за доску',
    LeaveButton: 'Выйти',
    RoomLabel: 'Комната {code}',
    LinkConnecting: 'Подключаемся к уроку…',
    LinkLive: 'Есть связь с уроком',
    LinkLost: 'Восстанавливаем связь…',
    BoardLabel: 'Шахматная доска',
    SoundOn: 'Звук включён',
    SoundOff: 'Звук выключен',
    ErrorCodeDigits: 'В коде комнаты десять цифр.',
    ErrorNoName: 'Напиши, пожалуйста, своё имя.',
    ErrorBadName: 'Напиши имя покороче.',
    ErrorNoLesson: 'Урока с таким кодом нет. Проверь код у учителя.',
    ErrorLessonFull: 'На этом уроке больше нет мест.',
    ErrorJoinFailed: 'Не получилось. Попробуй ещё раз или спроси учителя.',
    ErrorUnreachable: 'Урок сейчас недоступен. Попробуй ещё раз чуть позже.',
    SeatGone: 'Твоего места больше нет. Зайди на урок ещё раз.',
    StatusWon: 'Мат! Молодец!',
    StatusLost: 'Мат. В этот раз победила другая сторона.',
    StatusDraw: 'Ничья.',
    StatusNoTask: 'Ждём задание от учителя…',
    StatusMovesOff: 'Ходить пока нельзя — смотри на доску.',
    StatusLimit: 'В этом задании ходы закончились.',
    StatusNoMoves: 'Ходов нет.',
    StatusEngine: 'Компьютер думает…',
    StatusTeacher: 'Ждём ответа учителя…',
    StatusUnavailable: 'Ответа не будет: компьютер недоступен.',
    WhiteToMove: 'Ход белых',
    BlackToMove: 'Ход чёрных',
    YourMoveWhite: 'Твой ход (белые)',
    YourMoveBlack: 'Твой ход (чёрные)',
    MoveForWhite: 'Ходи за белых',
    MoveForBlack: 'Ходи за чёрных',
    Check: 'Шах! {text}',
    MovesLeft: 'Осталось ходов: {count}',
    NewTask: 'Новое задание!',
    RefusedIllegal: 'Так ходить нельзя.',
    RefusedMovesOff: 'Сейчас ходить нельзя.',
    RefusedNotYourMove: 'Подожди ответа.',
    RefusedLimit: 'В этом задании ходы закончились.',
    RefusedGameOver: 'Партия окончена.',
    RefusedNoTask: 'Подожди задания.',
    RefusedOther: 'Ход не принят.',
    MoveNotSent: 'Нет связи с уроком, ход не отправлен.',
    TypeMoveLabel: 'Напиши ход',
    TypeMovePlaceholder: 'e2e4',
    TypeMoveButton: 'Сходить',
    TypedFormat: 'Напиши, где стоит фигура и куда она идёт, например e2e4.',
    TypedLatin: 'Пиши ход английскими буквами, например e2e4.',
    TypedNoPiece: 'На {square} нет твоей фигуры.',
    TypedNotNow: 'Сейчас ходить нельзя.',
    RoomHint: 'Открой этот адрес или отсканируй код:',
    RoomQrLabel: 'QR-код адреса урока',
    NoRoom: 'Нет комнаты',
    NoRoomHelp: 'Этой странице нужна комната: /room-code/?id= и десять цифр её кода.',
  },
};

export const LANGUAGES = Object.keys(TABLES);
const STORE_KEY = 'tavlora.language';

// The child's own choice first, then the browser's preferred languages ("ru-RU" counts as
// "ru"), then English.
export function chooseLanguage(stored, preferred) {
  if (LANGUAGES.includes(stored)) return stored;
  for (const tag of preferred || []) {
    const code = String(tag).toLowerCase().split('-')[0];
    if (LANGUAGES.includes(code)) return code;
  }
  return 'en';
}

let active = 'en';
const listeners = [];

export const language = () => active;

// The text of a key in the active table; a key no table holds shows as itself.
export function t(key, values) {
  const text = TABLES[active][key] ?? TABLES.en[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name) =>
    values && name in values ? String(values[name]) : whole);
}

export function applyTexts(root) {
  for (const node of root.querySelectorAll('[data-text]')) node.textContent = t(node.dataset.text);
  for (const node of root.querySelectorAll('[data-placeholder]'))
    node.placeholder = t(node.dataset.placeholder);
  for (const node of root.querySelectorAll('[data-label]'))
    node.setAttribute('aria-label', t(node.dataset.label));
  for (const node of root.querySelectorAll('[data-title]')) node.title = t(node.dataset.title);
}

function readStored() {
  try { return localStorage.getItem(STORE_KEY); } catch (e) { return null; }
}

// Switches the whole page; remember is false for the language found at start, so a child who
// never chose keeps following the browser.
export function setLanguage(code, remember = true) {
  active = LANGUAGES.includes(code) ? code : 'en';
  if (remember) {
    try { localStorage.setItem(STORE_KEY, active); } catch (e) { /* private windows may refuse */ }
  }
  document.documentElement.lang = active;
  applyTexts(document);
  for (const button of document.querySelectorAll('.language-switch button'))
    button.setAttribute('aria-pressed', String(button.dataset.lang === active));
  for (const listener of listeners) listener(active);
}

export const onLanguageChange = (listener) => listeners.push(listener);

// Fills every ".language-switch" with one button per language, each named in its own
// language, and sets the page's language.
export function startLanguage() {
  for (const box of document.querySelectorAll('.language-switch')) {
    box.textContent = '';
    for (const code of LANGUAGES) {
      const button = document.createElement('button');
      button.type = 'button';
      button.lang = code;
      button.dataset.lang = code;
      button.textContent = TABLES[code].LanguageName;
      button.addEventListener('click', () => setLanguage(code));
      box.appendChild(button);
    }
  }
  setLanguage(chooseLanguage(readStored(), navigator.languages || [navigator.language]), false);
}
