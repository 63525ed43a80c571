// Long lists drawn only where they can be seen. A region is the content of one scrolling box
// (the list's table body, a board column): only the items in and near its visible part are in
// the page, with spacers standing in for the rest, and scrolling draws the next ones. Item
// heights are measured as they are drawn, so items of any height scroll evenly.
import { escapeHtml, raw } from '../util.js';

// Lists up to this length are drawn whole (unless a region says otherwise).
export const THRESHOLD = 60;
// Pixels drawn beyond each edge of the visible part, so scrolling and Tab find items ready.
const OVERSCAN = 700;
const FOCUSABLE = 'button:not([disabled]), input:not([tabindex="-1"]), select, textarea, a[href]';

const memories = new Map(); // key -> what is kept across redraws: scroll, view height, heights
let drawn = new Map(); // key -> the region as last drawn
let replaceContent = (el, markup) => { el.innerHTML = markup; };

export function configure({ replace }) {
  replaceContent = replace;
}

function memory(key, estimate, height) {
  let m = memories.get(key);
  if (!m) {
    m = { scrollTop: 0, viewH: height || window.innerHeight || 900, offset: 0, pitch: new Map(), measured: 0, sum: 0, estimate };
    memories.set(key, m);
  }
  return m;
}

const pitchOf = (m, id) => m.pitch.get(id) ?? (m.measured ? m.sum / m.measured : m.estimate);

/** Forgets the regions of the previous drawing of a view (their scroll places are kept). */
export function resetRegions() {
  drawn = new Map();
  stubs.clear();
}

// The whole markup of each item drawn as a stub, in case the page has no element to keep for it.
const stubs = new Map();

/** The markup a stub stands for (see contentOf), or '' when there is none. */
export function expandStub(el) {
  return stubs.get(`${el.getAttribute('data-keep')}\u0000${el.getAttribute('data-vid') || el.id}`) || '';
}

/**
 * A part of a view that often stays the same (a row of filters, a section of the dialog): its
 * markup carries a signature, and when the page already shows it drawn from the same markup,
 * a stub stands in for it, so a redraw neither reads nor walks it again. `markup` must be one
 * element, and `id` its id.
 */
export function block(id, markup) {
  const text = String(markup).trim();
  const sig = signature(text);
  const open = /^<([a-z]+)/i.exec(text);
  const full = text.replace(/^<([a-z]+)/i, `<$1 data-sig="${sig}"`);
  const live = document.getElementById(id);
  const focused = live && live.contains(document.activeElement);
  if (!open || !live || live.getAttribute('data-sig') !== sig || focused) return raw(full);
  stubs.set(`block\u0000${id}`, full);
  return raw(`<${open[1]} id="${escapeHtml(id)}" data-sig="${sig}" data-keep="block"></${open[1]}>`);
}

/** Forgets the scroll place of a region, for a list that now shows something else. */
export function rewind(key) {
  const m = memories.get(key);
  if (m) m.scrollTop = 0;
}

/**
 * The markup of a region's content. `row(item, index, attrs)` draws one item and puts `attrs`
 * on its outermost element; `spacer(px)` draws a filler of that height (set after drawing,
 * since the page's security policy allows no inline styles); `estimate` is a first guess of
 * an item's height, and `height` one of the scrolling box's (the window's by default). The caller puts the markup in an element with data-region="key", inside
 * (or equal to) the scrolling element with data-scroll="key".
 */
export function region(key, items, { idOf, row, spacer, estimate, height, threshold = THRESHOLD, overscan = OVERSCAN, rowIndex = 0 }) {
  const r = { key, items, idOf, row, spacer, estimate, threshold, overscan, rowIndex, start: 0, end: items.length, extra: -1 };
  memory(key, estimate, height);
  drawn.set(key, r);
  return raw(contentOf(r, focusedIndex(r)));
}

function focusedIndex(r) {
  const el = document.activeElement;
  const item = el && el.closest && el.closest(`[data-region="${CSS.escape(r.key)}"] > [data-vi]`);
  if (!item) return -1;
  const id = item.dataset.vid;
  return r.items.findIndex((x) => String(r.idOf(x)) === id);
}

/** The items to draw: those within `margin` pixels of the visible part. */
function windowOf(r, margin) {
  const m = memories.get(r.key);
  const top = m.scrollTop - m.offset - margin;
  const bottom = m.scrollTop - m.offset + m.viewH + margin;
  let y = 0;
  let start = r.items.length;
  let end = r.items.length;
  for (let i = 0; i < r.items.length; i++) {
    const h = pitchOf(m, String(r.idOf(r.items[i])));
    if (start === r.items.length && y + h > top) start = i;
    if (y >= bottom) { end = i; break; }
    y += h;
  }
  if (start >= end) start = Math.max(0, end - 1);
  return { start, end };
}

/**
 * The markup of a region's items. Each item carries a signature of its own markup; an item
 * whose element in the page was drawn from the same markup is written as a stub (its tag and
 * place only), which the redraw keeps as it is instead of reading the same markup again.
 */
function contentOf(r, keepIndex) {
  const { items } = r;
  const ariaRow = (i) => (r.rowIndex ? ` aria-rowindex="${i + r.rowIndex}"` : '');
  const attrs = (item, i) => raw(`data-vi="${i}" data-vid="${escapeHtml(r.idOf(item))}"${ariaRow(i)}`);
  const live = new Map();
  const { content } = elements(r.key);
  if (content) for (const el of content.querySelectorAll(':scope > [data-sig]')) live.set(el.dataset.vid, el.dataset.sig);
  // The item the user is working in is always written whole, so what the page refused is undone.
  const focused = document.activeElement && document.activeElement.closest && document.activeElement.closest('[data-vid]');
  if (focused) live.delete(focused.dataset.vid);
  const draw = (item, i) => {
    const own = attrs(item, i);
    const markup = r.row(item, i, own).text;
    const sig = signature(markup.replace(own.text, ''));
    const id = String(r.idOf(item));
    const full = markup.replace(own.text, `${own.text} data-sig="${sig}"`);
    if (live.get(id) !== sig) return full;
    stubs.set(`${r.key}\u0000${id}`, full);
    const tag = /^\s*<([a-z]+)/i.exec(markup)[1];
    return `<${tag} ${own.text} data-sig="${sig}" data-keep="${escapeHtml(r.key)}"></${tag}>`;
  };
  if (items.length <= r.threshold) {
    r.start = 0;
    r.end = items.length;
    r.extra = -1;
    return items.map(draw).join('');
  }
  const m = memories.get(r.key);
  const { start, end } = windowOf(r, r.overscan);
  Object.assign(r, { start, end, extra: keepIndex >= 0 && (keepIndex < start || keepIndex >= end) ? keepIndex : -1 });
  const shown = [];
  if (r.extra >= 0 && r.extra < start) shown.push(r.extra);
  for (let i = start; i < end; i++) shown.push(i);
  if (r.extra >= end) shown.push(r.extra);
  let out = '';
  let next = 0;
  const fill = (from, to) => {
    let px = 0;
    for (let i = from; i < to; i++) px += pitchOf(m, String(r.idOf(items[i])));
    if (to > from) out += r.spacer(Math.round(px)).text;
  };
  for (const i of shown) {
    fill(next, i);
    out += draw(items[i], i);
    next = i + 1;
  }
  fill(next, items.length);
  return out;
}

const gaps = new WeakMap();

/** Gives the spacers their heights; in a box with gaps between items a spacer's own gap counts. */
function sizePads(content) {
  const pads = content.querySelectorAll(':scope > [data-pad]');
  if (!pads.length) return;
  // The gap is read once per box: reading it makes the engine work out the page's styles.
  if (!gaps.has(content)) gaps.set(content, parseFloat(getComputedStyle(content).rowGap) || 0);
  const gap = gaps.get(content);
  for (const pad of pads) (pad.firstElementChild || pad).style.height = `${Math.max(0, Number(pad.dataset.pad) - gap)}px`;
}

/** A short hash of a text (FNV-1a, 32 bits). */
function signature(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return (h >>> 0).toString(36);
}

function elements(key) {
  const k = CSS.escape(key);
  return { content: document.querySelector(`[data-region="${k}"]`), scroller: document.querySelector(`[data-scroll="${k}"]`) };
}

/**
 * After the regions were put in the page: sizes the spacers, brings back each box's scroll
 * place and measures the drawn items. Regions whose measured heights call for other items are
 * drawn again on the next frame.
 */
export function settle() {
  const found = [];
  for (const r of drawn.values()) {
    const { content, scroller } = elements(r.key);
    if (!content || !scroller) continue;
    sizePads(content);
    found.push([r, content, scroller]);
  }
  for (const [r, , scroller] of found) {
    const m = memories.get(r.key);
    if (Math.abs(scroller.scrollTop - m.scrollTop) >= 1) scroller.scrollTop = m.scrollTop;
  }
  for (const [r, content, scroller] of found) measure(r, content, scroller);
  for (const [r] of found) if (needsRedraw(r)) schedule(r.key);
}

function measure(r, content, scroller) {
  const m = memories.get(r.key);
  const box = scroller.getBoundingClientRect();
  m.scrollTop = scroller.scrollTop;
  m.viewH = scroller.clientHeight || m.viewH;
  m.offset = content.getBoundingClientRect().top - box.top + scroller.scrollTop;
  const rows = content.querySelectorAll(':scope > [data-vi]');
  if (!rows.length) return;
  if (!gaps.has(content)) gaps.set(content, parseFloat(getComputedStyle(content).rowGap) || 0);
  const gap = gaps.get(content);
  const rects = [...rows].map((el) => el.getBoundingClientRect());
  rows.forEach((el, n) => {
    const next = rows[n + 1];
    const pitch = next && Number(next.dataset.vi) === Number(el.dataset.vi) + 1 ? rects[n + 1].top - rects[n].top : rects[n].height + gap;
    if (!(pitch > 0)) return;
    const id = el.dataset.vid;
    const old = m.pitch.get(id);
    if (old === undefined) { m.measured += 1; m.sum += pitch; } else m.sum += pitch - old;
    m.pitch.set(id, pitch);
  });
}

/** True when less than half the margin is left drawn beyond the visible part. */
function needsRedraw(r) {
  if (r.items.length <= r.threshold) return false;
  const { start, end } = windowOf(r, r.overscan / 2);
  return (start < r.start && r.start > 0) || (end > r.end && r.end < r.items.length);
}

const pending = new Set();
function schedule(key) {
  if (pending.has(key)) return;
  pending.add(key);
  requestAnimationFrame(() => {
    pending.delete(key);
    redraw(key);
  });
}

/** Draws a region again for its present scroll place, keeping the first visible item where it is. */
function redraw(key, keepIndex) {
  const r = drawn.get(key);
  if (!r) return;
  const { content, scroller } = elements(key);
  if (!content || !scroller) return;
  const top = scroller.getBoundingClientRect().top;
  // A box scrolled to its end stays at its end while the items there are measured, so the
  // last items come into sight instead of the end moving on beneath them.
  const atEnd = scroller.scrollTop > 0 && scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
  const anchor = [...content.querySelectorAll(':scope > [data-vi]')].find((el) => el.getBoundingClientRect().bottom > top);
  const anchorId = anchor && anchor.dataset.vid;
  const anchorAt = anchor ? anchor.getBoundingClientRect().top - top : 0;
  stubs.clear();
  replaceContent(content, contentOf(r, keepIndex ?? focusedIndex(r)));
  sizePads(content);
  if (atEnd) {
    scroller.scrollTop = scroller.scrollHeight;
  } else if (anchorId !== undefined) {
    const again = content.querySelector(`:scope > [data-vid="${CSS.escape(anchorId)}"]`);
    if (again) {
      const shift = again.getBoundingClientRect().top - top - anchorAt;
      if (Math.abs(shift) >= 1) scroller.scrollTop += shift;
    }
  }
  measure(r, content, scroller);
  if (needsRedraw(r)) schedule(key);
}

/** Follows scrolling of every region's box (scroll events do not bubble, so this listens in capture). */
export function onScroll(event) {
  const el = event.target;
  const key = el && el.dataset && el.dataset.scroll;
  if (!key) return;
  const m = memories.get(key);
  if (!m) return;
  m.scrollTop = el.scrollTop;
  const r = drawn.get(key);
  if (r && needsRedraw(r)) schedule(key);
}

/**
 * Tab from the last control of the last item drawn (or Shift+Tab from the first of the first):
 * the next item is drawn first, so the focus goes on to it instead of leaving the list.
 */
export function onTab(event) {
  if (event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return;
  const target = event.target;
  const item = target.closest && target.closest('[data-vi]');
  const content = item && item.parentElement;
  const key = content && content.dataset.region;
  const r = key && drawn.get(key);
  if (!r) return;
  const controls = [...item.querySelectorAll(FOCUSABLE)];
  const edge = event.shiftKey ? controls[0] : controls[controls.length - 1];
  if (target !== edge) return;
  const to = Number(item.dataset.vi) + (event.shiftKey ? -1 : 1);
  if (to < 0 || to >= r.items.length || content.querySelector(`:scope > [data-vi="${to}"]`)) return;
  redraw(key, to);
}

/**
 * Arrow keys between the items of a region: focus moves to the same control of the item
 * above or below, drawing it first when it is not in the page yet. Returns true when handled.
 */
export function step(target, delta) {
  const item = target.closest && target.closest('[data-vi]');
  const content = item && item.parentElement;
  const key = content && content.dataset.region;
  const r = key && drawn.get(key);
  if (!r) return false;
  const to = Number(item.dataset.vi) + delta;
  if (to < 0 || to >= r.items.length) return true;
  const controls = [...item.querySelectorAll(FOCUSABLE)];
  const which = Math.max(0, controls.indexOf(target));
  const m = memories.get(key);
  const { scroller } = elements(key);
  let y = m.offset;
  for (let i = 0; i < to; i++) y += pitchOf(m, String(r.idOf(r.items[i])));
  const h = pitchOf(m, String(r.idOf(r.items[to])));
  if (y < scroller.scrollTop) scroller.scrollTop = y;
  else if (y + h > scroller.scrollTop + scroller.clientHeight) scroller.scrollTop = y + h - scroller.clientHeight;
  m.scrollTop = scroller.scrollTop;
  let next = content.querySelector(`:scope > [data-vi="${to}"]`);
  if (!next) {
    redraw(key, to);
    next = content.querySelector(`:scope > [data-vi="${to}"]`);
  }
  if (!next) return true;
  const there = [...next.querySelectorAll(FOCUSABLE)];
  const el = there[Math.min(which, there.length - 1)];
  if (el) el.focus();
  return true;
}
