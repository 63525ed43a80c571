// The board: one column per stage, open work only, plus what was delivered lately.
import { html, raw } from '../util.js';
import { byDeadline, commissions, lastStage, stageIds, stageOf } from '../model.js';
import { stageName, t } from '../i18n.js';
import { state } from '../store.js';
import { ICON, card } from './parts.js';
import { matching } from './list.js';
import { region } from './virtual.js';
import { searchNote } from './search.js';

const RECENT_MS = 30 * 86400000;

/**
 * Cards of a long column are drawn only near the column's visible part. Delivered work older
 * than 30 days stays out of the page until asked for, or until a search looks for it.
 */
export function renderBoard(todayText) {
  const last = lastStage(state.doc);
  const searching = state.filters.search.trim() !== '';
  const now = Date.now();
  const recent = (c) => now - Number(c.doneAt || c.updatedAt || 0) < RECENT_MS;
  let older = 0;
  const shown = matching(state.doc, 'all').filter((c) => {
    if (c.done !== true || searching || recent(c)) return true;
    older += 1;
    return state.boardOlder === true;
  });
  // Without the search, older delivered work shows only when asked for.
  const note = searching ? searchNote(shown.length, matching(state.doc, 'all', '').filter((c) => c.done !== true || recent(c) || state.boardOlder === true).length) : '';
  const columns = state.doc.stages.filter((s) => s && s.id).map((s) => {
    const id = String(s.id);
    // Done work sits in the last column whatever stage it was left in.
    const items = shown.filter((c) => (id === last ? c.done === true || stageOf(state.doc, c) === id : c.done !== true && stageOf(state.doc, c) === id)).sort(byDeadline);
    const key = `col:${id}`;
    const cards = region(key, items, {
      idOf: (c) => c.id,
      estimate: 132,
      threshold: 24,
      overscan: 400,
      row: (c, i, attrs) => card(c, todayText, { attrs }),
      spacer: (px) => html`<div class="vpad" aria-hidden="true" data-pad="${px}"></div>`,
    });
    const hint = id !== last ? '' : searching ? '' : state.boardOlder ? t('board.allDelivered') : t('board.recent');
    return html`<section class="column" data-drop="${id}" aria-labelledby="col-${id}">
      <header class="column-head"><h2 id="col-${id}">${stageName(state.doc, id)}</h2><span class="count">${items.length}</span></header>
      ${hint ? html`<p class="column-hint">${hint}</p>` : ''}
      <div class="column-body" data-scroll="${key}" data-region="${key}">${items.length ? cards : html`<p class="empty">${t('board.empty')}</p>`}</div>
      ${id === last && !searching && (older || state.boardOlder) ? html`<button type="button" class="btn small ghost older-toggle" data-action="board-older">${state.boardOlder ? t('board.hideOlder') : t('board.showOlder', { count: older })}</button>` : ''}
    </section>`;
  });
  const first = commissions(state.doc).length === 0;
  return html`<h1 class="sr-only">${t('nav.board')}</h1>${first ? startGuide() : ''}${note}<div class="board">${columns}</div>`;
}

/** What an empty profile shows above its board until the first commission is there. */
function startGuide() {
  return html`<section class="panel start-guide" aria-labelledby="start-h">
    <h2 id="start-h">${t('start.title')}</h2>
    <p>${t('start.add')} <button type="button" class="btn small primary" data-action="focus-quick">${raw(ICON.plus)} ${t('start.addButton')}</button></p>
    <ul>
      <li>${t('start.columns', { first: stageName(state.doc, stageIds(state.doc)[0]), last: stageName(state.doc, lastStage(state.doc)) })}</li>
      <li>${t('start.timer')}</li>
    </ul>
  </section>`;
}
