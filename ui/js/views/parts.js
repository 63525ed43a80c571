// Pieces shown in several views: badges, timer buttons, commission cards.
import { html, money, duration, raw, today, isDate, localDateTime } from '../util.js';
import { deadlineState, paymentState, revisionSummary, balanceCents, currencyOf, workedMs, stageOf } from '../model.js';
import { dateLocale, dateOrderChoice, datePattern, getLang, numericDate, numericDateTime, shortDate, stageName, t, typeName } from '../i18n.js';
import { runningCommission, state } from '../store.js';
import { memo } from '../figures.js';

/**
 * A text field whose entry is checked and taken when it is left (never half-typed, so a refused
 * entry cannot leave a prefix of itself stored): while a typed value stands refused, the field
 * keeps that text and shows why beside it (`key` names it in state.fieldErrors).
 */
export function checkedField({ key, id, shown, attrs = '', inputmode = 'decimal' }) {
  const refused = state.fieldErrors[key];
  return html`<input type="text" inputmode="${inputmode}" autocomplete="off" spellcheck="false" data-checked="1" value="${refused ? refused.text : shown}" aria-describedby="${id}"
    ${refused ? raw('aria-invalid="true"') : ''} ${raw(attrs)}><span class="field-error" id="${id}" role="alert">${refused ? refused.message : ''}</span>`;
}

/** A commission's title in a table row, opening its dialog; long titles are cut to two lines. */
export function titleLink(c) {
  return html`<button type="button" class="link" data-action="open" data-c="${c.id}"><span class="clamp">${c.title || t('commission.untitled')}</span></button>`;
}

export function deadlineBadge(c, todayText = today()) {
  const s = deadlineState(c, todayText);
  if (!s && !isDate(c.deadline)) return html`<span class="badge muted">${t('deadline.none')}</span>`;
  // A stored deadline that is no real date but already past is late, shown as it was written.
  const label = s === 'late' || s === 'today' || s === 'tomorrow' ? t(`deadline.${s}`) : shortDate(c.deadline);
  const title = s === 'late' || s === 'today' || s === 'tomorrow' ? (isDate(c.deadline) ? shortDate(c.deadline) : c.deadline) : '';
  return html`<span class="badge deadline ${s}" title="${title}">${label}</span>`;
}

export function paymentBadge(c) {
  const s = paymentState(c);
  return html`<span class="badge pay ${s}">${t(`pay.${s}`)}</span>`;
}

export function revisionBadge(c) {
  const r = revisionSummary(c);
  if (!r.over) return '';
  return html`<span class="badge over" title="${t('rev.count', r)}">${t('rev.over', r)}</span>`;
}

export function timerButton(c, compact = false) {
  const on = runningCommission() === c;
  const label = on ? t('timer.stop') : t('timer.start');
  return html`<button type="button" class="timer-btn ${on ? 'on' : ''} ${compact ? 'compact' : ''}" data-action="timer" data-c="${c.id}"
    aria-pressed="${on ? 'true' : 'false'}" aria-label="${label}: ${c.title || t('commission.untitled')}" title="${label}">${raw(on ? ICON.stop : ICON.play)}${compact ? '' : html`<span>${label}</span>`}</button>`;
}

export function workedText(c) {
  let ms = workedMs(c);
  if (runningCommission() === c) ms += Math.max(0, Date.now() - Number(state.doc.running.start));
  return duration(ms);
}

// Where a card's own attributes go in its cached markup.
const CARD_ATTRS = '\u0001';

/**
 * A commission's card. Its markup is kept until the commission or what the card shows of the
 * rest changes (the day, the language, the stages, the timer), so a redraw of a board of
 * thousands builds only the cards that changed.
 */
export function card(c, todayText, { moves = true, attrs = '' } = {}) {
  const running = runningCommission() === c;
  const ids = state.doc.stages.map((s) => String(s.id));
  const key = [todayText, getLang(), dateLocale(), dateOrderChoice(), running ? Math.floor(Date.now() / 60000) : '', ids.join(','), moves, state.doc.settings.currency].join('|');
  const markup = memo(c, 'card', () => cardMarkup(c, todayText, moves, running, ids), key);
  return raw(markup.replace(CARD_ATTRS, String(attrs)));
}

function cardMarkup(c, todayText, moves, running, ids) {
  const attrs = raw(CARD_ATTRS);
  const stage = stageOf(state.doc, c);
  const at = ids.indexOf(stage);
  const balance = balanceCents(c);
  const title = c.title || t('commission.untitled');
  return html`<article class="card ${running ? 'running' : ''} ${deadlineState(c, todayText)}" draggable="true" data-drag="${c.id}" ${attrs}>
    <button type="button" class="card-open" data-action="open" data-c="${c.id}" aria-label="${t('commission.open', { title: c.title || t('commission.untitled') })}">
      <span class="card-title">${c.title || t('commission.untitled')}</span>
      <span class="card-client">${c.client || t('commission.noClient')}${c.type ? html` · ${typeName(c.type)}` : ''}</span>
    </button>
    <div class="card-badges">${deadlineBadge(c, todayText)} ${paymentBadge(c)} ${revisionBadge(c)}</div>
    <div class="card-foot">
      ${timerButton(c, true)}
      <span class="worked" data-worked="${c.id}">${workedText(c)}</span>
      ${balance > 0 ? html`<span class="balance" title="${t('col.balance')}">${money(balance / 100, currencyOf(state.doc, c), getLang())}</span>` : ''}
      ${moves ? html`<span class="moves">
        <button type="button" class="icon-btn" data-action="stage-step" data-c="${c.id}" data-step="-1" ${at <= 0 ? 'disabled' : ''} aria-label="${t('board.moveLeft', { title })}" title="${t('board.moveLeft', { title })}">${raw(ICON.left)}</button>
        <button type="button" class="icon-btn" data-action="stage-step" data-c="${c.id}" data-step="1" ${at >= ids.length - 1 ? 'disabled' : ''} aria-label="${t('board.moveRight', { title })}" title="${t('board.moveRight', { title })}">${raw(ICON.right)}</button>
      </span>` : ''}
    </div>
  </article>`.text;
}

export function stageSelect(c, attrs = '') {
  const stage = stageOf(state.doc, c);
  return html`<select data-field="stage" data-c="${c.id}" ${raw(attrs)}>${state.doc.stages.filter((s) => s && s.id).map((s) =>
    html`<option value="${s.id}" ${String(s.id) === stage ? 'selected' : ''}>${stageName(state.doc, s.id)}</option>`)}</select>`;
}

/**
 * A date field written in the interface language's order, with a button that opens the
 * engine's own calendar through a hidden date input. `value`: a YYYY-MM-DD text for 'date',
 * a moment in ms for 'datetime'. Read it back with parseDate / parseDateTime.
 */
export function dateInput({ kind = 'date', value = '', text = undefined, attrs = '' } = {}) {
  const timed = kind === 'datetime';
  // `text`, when given, is what the user typed and is still to correct.
  const shown = text ?? (timed ? (Number.isFinite(value) ? numericDateTime(value) : '') : numericDate(value));
  const native = timed ? (Number.isFinite(value) ? localDateTime(value) : '') : (isDate(value) ? value : '');
  const pattern = datePattern(timed);
  // The engine's calendar speaks the field's language and starts the week where its region does.
  const lang = dateLocale();
  return html`<span class="date-field ${timed ? 'timed' : ''}"><input type="text" data-date="${kind}" inputmode="numeric" autocomplete="off" spellcheck="false" lang="${lang}"
    maxlength="${timed ? 22 : 12}" placeholder="${pattern}" value="${shown}" ${raw(attrs)}><button type="button" class="icon-btn date-pick" data-action="date-pick"
    aria-label="${t('date.pick')}" title="${t('date.pick')}">${raw(ICON.calendar)}</button><input class="date-native" type="${timed ? 'datetime-local' : 'date'}" tabindex="-1" aria-hidden="true" lang="${lang}" value="${native}"></span>`;
}

const svg = (d) => `<svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true" focusable="false"><path d="${d}" fill="currentColor"/></svg>`;
export const ICON = {
  play: svg('M8 5v14l11-7z'),
  stop: svg('M7 7h10v10H7z'),
  quit: svg('M11 3h2v9h-2zM7.1 5.6l1.4 1.4a6 6 0 1 0 7 0l1.4-1.4a8 8 0 1 1-9.8 0z'),
  left: svg('M15.4 7.4 14 6l-6 6 6 6 1.4-1.4L10.8 12z'),
  right: svg('M8.6 16.6 10 18l6-6-6-6-1.4 1.4 4.6 4.6z'),
  up: svg('M7.4 15.4 6 14l6-6 6 6-1.4 1.4-4.6-4.6z'),
  down: svg('M7.4 8.6 6 10l6 6 6-6-1.4-1.4-4.6 4.6z'),
  close: svg('M19 6.4 17.6 5 12 10.6 6.4 5 5 6.4 10.6 12 5 17.6 6.4 19 12 13.4 17.6 19 19 17.6 13.4 12z'),
  plus: svg('M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6z'),
  trash: svg('M6 19a2 2 0 0 0 2 2h8a2 2 0 0 0 2-2V7H6zM19 4h-3.5l-1-1h-5l-1 1H5v2h14z'),
  edit: svg('M3 17.3V21h3.8L17.8 9.9 14 6.2zM20.7 7a1 1 0 0 0 0-1.4l-2.3-2.3a1 1 0 0 0-1.4 0l-1.8 1.8L19 8.8z'),
  board: svg('M3 3h5v18H3zm6.5 0h5v12h-5zM16 3h5v8h-5z'),
  list: svg('M3 5h2v2H3zm4 0h14v2H7zM3 11h2v2H3zm4 0h14v2H7zm-4 6h2v2H3zm4 0h14v2H7z'),
  calendar: svg('M7 2v2H5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2V6a2 2 0 0 0-2-2h-2V2h-2v2H9V2zM5 9h14v11H5z'),
  clients: svg('M16 11a3 3 0 1 0-3-3 3 3 0 0 0 3 3zm-8 0a3 3 0 1 0-3-3 3 3 0 0 0 3 3zm0 2c-2.3 0-7 1.2-7 3.5V19h14v-2.5C15 14.2 10.3 13 8 13zm8 0c-.3 0-.6 0-1 .1a4.2 4.2 0 0 1 2 3.4V19h6v-2.5c0-2.3-4.7-3.5-7-3.5z'),
  insight: svg('M4 20h16v-2H4zm1-4h3V9H5zm5.5 0h3V4h-3zm5.5 0h3v-5h-3z'),
  reports: svg('M5 3h14v18H5zm2 2v14h10V5zm1 10h2v3H8zm3-4h2v7h-2zm3 2h2v5h-2z'),
  settings: svg('M19.4 13a7.6 7.6 0 0 0 0-2l2.1-1.6-2-3.5-2.5 1a7.4 7.4 0 0 0-1.7-1L15 3h-4l-.4 2.9a7.4 7.4 0 0 0-1.7 1l-2.5-1-2 3.5L6.6 11a7.6 7.6 0 0 0 0 2l-2.1 1.6 2 3.5 2.5-1a7.4 7.4 0 0 0 1.7 1L11 21h4l.4-2.9a7.4 7.4 0 0 0 1.7-1l2.5 1 2-3.5zM13 15.5a3.5 3.5 0 1 1 3.5-3.5 3.5 3.5 0 0 1-3.5 3.5z'),
};
