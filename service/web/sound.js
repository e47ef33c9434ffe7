// The four sounds of the teacher's program, so teacher and child hear the same thing. Browsers
// refuse to play before the first tap or key, and the files are large next to the page, so
// nothing is fetched before that first tap, and nothing at all while the sound is off.
// Every request to play reports itself as a "tavlora-sound" event on window with
// { name, outcome }: "played", "muted", "locked" (no tap yet) or "unavailable".

const FILES = ['NewMove', 'NewPosition', 'Checkmate', 'CheckmateSelf'];
const STORE_KEY = 'tavlora.sound';
// A sound whose file is still on its way plays only when it arrives this soon; later it would
// belong to nothing the child sees.
const LATE_MS = 1500;

export class Sounds {
  constructor() {
    this.muted = false;
    try { this.muted = localStorage.getItem(STORE_KEY) === 'off'; } catch (e) { /* none kept */ }
    this.unlocked = false;
    this.context = null;
    this.buffers = {};  // name -> promise of an AudioBuffer, or of null when it failed
    this.current = null;
    this.listeners = [];
    const unlock = () => this.unlock();
    // Each of these counts as the child's own action, which lets audio start.
    for (const type of ['pointerdown', 'pointerup', 'keydown', 'touchend'])
      window.addEventListener(type, unlock, { capture: true, passive: true });
  }

  unlock() {
    if (!this.unlocked) {
      this.unlocked = true;
      if (!this.muted) this.prepare();
    } else if (this.context && this.context.state === 'suspended') {
      this.context.resume().catch(() => {});
    }
  }

  prepare() {
    if (!this.context) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try { this.context = new Context(); } catch (e) { return; }
    }
    if (this.context.state === 'suspended') this.context.resume().catch(() => {});
    for (const name of FILES) {
      if (this.buffers[name]) continue;
      this.buffers[name] = fetch(`/web/${name}.wav`)
        .then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
        .then((bytes) => new Promise((resolve, reject) =>
          this.context.decodeAudioData(bytes, resolve, reject)))
        .catch(() => { delete this.buffers[name]; return null; }); // asked again next time
    }
  }

  setMuted(muted) {
    this.muted = muted;
    try { localStorage.setItem(STORE_KEY, muted ? 'off' : 'on'); } catch (e) { /* not kept */ }
    if (muted) this.stop();
    else if (this.unlocked) this.prepare();
    for (const listener of this.listeners) listener(muted);
  }

  onMutedChange(listener) { this.listeners.push(listener); }

  stop() {
    if (!this.current) return;
    try { this.current.stop(); } catch (e) { /* already over */ }
    this.current = null;
  }

  async play(name) {
    let outcome;
    if (this.muted) outcome = 'muted';
    else if (!this.unlocked) outcome = 'locked';
    else {
      this.prepare();
      outcome = 'unavailable';
      const asked = Date.now();
      const buffer = this.context && this.buffers[name] ? await this.buffers[name] : null;
      if (this.muted) outcome = 'muted';
      else if (buffer && Date.now() - asked <= LATE_MS) {
        try {
          // A new sound cuts off the one still playing.
          this.stop();
          const source = this.context.createBufferSource();
          source.buffer = buffer;
          source.connect(this.context.destination);
          source.onended = () => { if (this.current === source) this.current = null; };
          source.start();
          this.current = source;
          outcome = 'played';
        } catch (e) { /* no audio output: the page goes on silently */ }
      }
    }
    window.dispatchEvent(new CustomEvent('tavlora-sound', { detail: { name, outcome } }));
    return outcome;
  }
}
