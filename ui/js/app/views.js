// What the views' own controls do: switching views, sorting and filtering the list, the board's
// archive, the calendar's months and days, the reports' period, and the date fields' picker.
import { localDateTime, today } from '../util.js';
import { lastStage } from '../model.js';
import { numericDate, numericDateTime, parseDate, parseDateTime } from '../i18n.js';
import { state } from '../store.js';
import { GROUPS, PERIODS, periodRange } from '../reports.js';
import { reportSettings } from '../views/reports.js';
import { SORT_KEYS } from '../views/list.js';
import { rewind } from '../views/virtual.js';
import { redoLast, undoLast } from '../undo.js';
import { $, scheduleRender } from './render.js';
import { continueLast } from './editing.js';

export const viewActions = {
  view: (el) => { state.view = el.dataset.view; state.selected = null; state.fieldErrors = {}; scheduleRender(); $('#view').focus({ preventScroll: true }); },
  undo: () => undoLast(),
  redo: () => redoLast(),
  'clear-search': () => clearSearch(),
  sort: (el) => {
    const key = SORT_KEYS.includes(el.dataset.sort) ? el.dataset.sort : 'deadline';
    const now = state.listSort || { key: 'deadline', dir: 1 };
    state.listSort = { key, dir: now.key === key ? -now.dir : 1 };
    rewind('list');
    scheduleRender();
  },
  continue: () => continueLast(),
  'board-older': () => { state.boardOlder = !state.boardOlder; rewind(`col:${lastStage(state.doc)}`); scheduleRender(); },
  'focus-quick': () => $('#q-title').focus(),
  month: (el) => { state.calMonth = el.dataset.month; state.calDay = null; scheduleRender(); },
  'day-more': (el) => {
    const day = el.dataset.day;
    state.calDay = state.calDay === day ? null : day;
    // Unfolded, the keyboard goes on at the first delivery that was hidden; folded, back to the button.
    state.focusAfter = state.calDay ? `.day[data-day="${day}"] [data-c="${el.dataset.next}"]` : `.day[data-day="${day}"] [data-action="day-more"]`;
    scheduleRender();
  },
  'date-pick': (el) => {
    // The engine's calendar, opened on the typed date; what is picked is written back in the
    // interface's own order and handled as if typed.
    const field = el.previousElementSibling;
    const native = el.nextElementSibling;
    if (field.dataset.date === 'datetime') {
      const ms = parseDateTime(field.value);
      native.value = Number.isFinite(ms) ? localDateTime(ms) : '';
    } else {
      native.value = parseDate(field.value) || '';
    }
    native.onchange = () => {
      if (!native.value) return;
      field.value = field.dataset.date === 'datetime' ? numericDateTime(parseDateTime(native.value)) : numericDate(native.value);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      field.dispatchEvent(new Event('change', { bubbles: true }));
      field.focus();
    };
    try { native.showPicker(); } catch { field.focus(); }
  },
};

/** Empties the search box: every view shows all again, and the keyboard goes on in the view. */
export function clearSearch() {
  state.filters.search = '';
  $('#search').value = '';
  rewind('list');
  scheduleRender();
  $('#view').focus({ preventScroll: true });
}

/** The search box, typed in: every view shows what matches. */
export function searchTyped(el) {
  state.filters.search = el.value;
  rewind('list');
  scheduleRender();
}

function changeReport(el, name) {
  const r = reportSettings();
  if (name === 'period' && PERIODS.includes(el.value)) {
    // A custom period starts from the one shown before, so the user only adjusts it.
    if (el.value === 'custom' && !(r.from && r.to)) Object.assign(r, periodRange(r.period, today()));
    r.period = el.value;
  } else if (name === 'year' && /^\d{4}$/.test(el.value)) {
    r.year = el.value;
  } else if (name === 'group' && GROUPS.includes(el.value)) {
    r.group = el.value;
  } else if (name === 'from' || name === 'to') {
    const date = parseDate(el.value);
    if (!date) {
      r.error = 'date.invalid';
      scheduleRender();
      return;
    }
    r[name] = date;
  }
  r.error = r.period === 'custom' && r.from > r.to ? 'report.backwards' : '';
  scheduleRender();
}

export const viewChanges = {
  filter: (el, name) => {
    state.filters[name] = el.value;
    rewind('list');
    scheduleRender();
  },
  report: changeReport,
};
