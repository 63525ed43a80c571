// The month calendar of deliveries, the upcoming list and the queue's estimated finish dates.
import { addDays, duration, html, isDate, raw, weekday } from '../util.js';
import { byDeadline, commissions, deadlineState, openCommissions } from '../model.js';
import { queueEstimate } from '../estimates.js';
import { dayName, longDate, monthName, shortDate, t, typeName } from '../i18n.js';
import { state } from '../store.js';
import { deadlineBadge, titleLink } from './parts.js';
import { ICON } from './parts.js';

// A day shows this many rows at most: a busy day's further deliveries wait behind "+N more".
const DAY_ROWS = 3;

function dayChip(c, todayText) {
  return html`<button type="button" class="chip ${deadlineState(c, todayText)} ${c.done === true ? 'done' : ''}" data-action="open" data-c="${c.id}">${c.title || t('commission.untitled')}</button>`;
}

/** A day's deliveries: open work first, then in deadline order; past DAY_ROWS, the rest folds away. */
function dayItems(day, items, todayText) {
  const sorted = items.sort((a, b) => (a.done === true) - (b.done === true) || byDeadline(a, b));
  if (sorted.length <= DAY_ROWS) return sorted.map((c) => dayChip(c, todayText));
  if (state.calDay === day) {
    return [...sorted.map((c) => dayChip(c, todayText)),
      html`<button type="button" class="chip more" data-action="day-more" data-day="${day}" aria-expanded="true">${t('cal.fewer')}</button>`];
  }
  const shown = sorted.slice(0, DAY_ROWS - 1);
  const rest = sorted.length - shown.length;
  return [...shown.map((c) => dayChip(c, todayText)),
    html`<button type="button" class="chip more" data-action="day-more" data-day="${day}" data-next="${sorted[shown.length].id}" aria-expanded="false"
      aria-label="${t('cal.moreLabel', { count: sorted.length, date: longDate(day) })}">${t('cal.more', { count: rest })}</button>`];
}

export function renderCalendar(todayText) {
  const month = state.calMonth || todayText.slice(0, 7);
  const [y, m] = month.split('-').map(Number);
  const first = `${month}-01`;
  const startPad = (weekday(first) + 6) % 7; // weeks start on Monday
  const gridStart = addDays(first, -startPad);
  const byDay = new Map();
  for (const c of commissions(state.doc)) {
    if (!isDate(c.deadline)) continue;
    if (!byDay.has(c.deadline)) byDay.set(c.deadline, []);
    byDay.get(c.deadline).push(c);
  }
  const cells = [];
  for (let i = 0; i < 42; i++) {
    const day = addDays(gridStart, i);
    if (i >= 35 && day.slice(0, 7) !== month) break;
    cells.push(html`<div class="day ${day.slice(0, 7) === month ? '' : 'outside'} ${day === todayText ? 'is-today' : ''}" role="gridcell" aria-label="${longDate(day)}" data-day="${day}">
      <span class="day-num">${Number(day.slice(8))}</span>
      ${dayItems(day, byDay.get(day) || [], todayText)}
    </div>`);
  }
  const weeks = [];
  for (let i = 0; i < cells.length; i += 7) weeks.push(html`<div class="week" role="row">${cells.slice(i, i + 7)}</div>`);
  const upcoming = openCommissions(state.doc).filter((c) => isDate(c.deadline) && c.deadline <= addDays(todayText, 21)).sort(byDeadline);
  const estimate = queueEstimate(state.doc, todayText);
  const unknown = estimate.filter((e) => e.source === 'none').length;
  const prev = new Date(y, m - 2, 1), next = new Date(y, m, 1);
  const key = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`;
  return html`<div class="view-head"><h1>${t('cal.title')}</h1>
      <div class="month-nav">
        <button type="button" class="icon-btn" data-action="month" data-month="${key(prev)}" aria-label="${t('cal.prev')}" title="${t('cal.prev')}">${raw(ICON.left)}</button>
        <h2 class="month-name" aria-live="polite">${monthName(y, m)}</h2>
        <button type="button" class="icon-btn" data-action="month" data-month="${key(next)}" aria-label="${t('cal.next')}" title="${t('cal.next')}">${raw(ICON.right)}</button>
        <button type="button" class="btn small" data-action="month" data-month="${todayText.slice(0, 7)}">${t('cal.today')}</button>
      </div></div>
    <div class="calendar-layout">
      <div class="calendar" role="grid" aria-label="${monthName(y, m)}">
        <div class="week head" role="row">${[1, 2, 3, 4, 5, 6, 0].map((d) => html`<div role="columnheader">${dayName(d)}</div>`)}</div>
        ${weeks}
      </div>
      <aside class="panel">
        <h2>${t('cal.upcoming')}</h2>
        ${upcoming.length ? html`<ul class="plain">${upcoming.map((c) => html`<li><button type="button" class="link" data-action="open" data-c="${c.id}">${c.title || t('commission.untitled')}</button>
          <span class="muted">${c.client || ''}</span> ${deadlineBadge(c, todayText)}</li>`)}</ul>` : html`<p class="muted">${t('cal.nothing')}</p>`}
      </aside>
    </div>
    <section class="panel">
      <h2>${t('cal.queue')}</h2>
      <p class="muted">${t('cal.queueHint', { hours: state.doc.settings.hoursPerDay })} ${t('slots.used', { open: openCommissions(state.doc).length, slots: state.doc.settings.slots })}</p>
      ${estimate.length ? html`<div class="table-wrap"><table class="grid queue">
        <thead><tr><th scope="col">${t('col.title')}</th><th scope="col">${t('col.client')}</th><th scope="col">${t('col.deadline')}</th><th scope="col" class="num">${t('col.remaining')}</th><th scope="col">${t('col.finish')}</th></tr></thead>
        <tbody>${estimate.map((e) => html`<tr class="${e.late ? 'late' : ''}" data-queue="${e.c.id}"><td>${titleLink(e.c)}</td>
          <td>${e.c.client || ''}</td><td>${deadlineBadge(e.c, todayText)}</td>
          <td class="num">${e.remaining === null ? '—' : e.source === 'typical'
            ? html`<span title="${t('cal.typicalHint', { type: typeName(e.c.type) || t('cal.noType'), count: e.typical.count })}">≈ ${duration(e.remaining)}</span> <span class="muted small">${t('cal.typical', { count: e.typical.count })}</span>`
            : duration(e.remaining)}</td>
          <td>${e.finish ? html`${e.source === 'typical' ? '≈ ' : ''}${shortDate(e.finish)} ${e.late ? html`<span class="badge deadline late">${t('cal.lateEstimate')}</span>` : ''}`
            : html`<span class="muted">${e.source === 'none' ? t('cal.unknown') : t('cal.unknownAfter')}</span>`}</td></tr>`)}</tbody></table></div>
        ${unknown ? html`<p><strong>${t('cal.queueUnknown', { count: unknown })}</strong></p>` : html`<p><strong>${t('cal.queueDone', { date: longDate(estimate[estimate.length - 1].finish) })}</strong></p>`}
        ${estimate.some((e) => e.source === 'typical') ? html`<p class="muted small">${t('cal.typicalNote')}</p>` : ''}` : html`<p class="muted">${t('cal.queueEmpty')}</p>`}
    </section>`;
}
