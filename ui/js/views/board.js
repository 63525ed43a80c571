// The board: one column per stage, open work only, plus what was delivered lately.
import { html, raw } from '../util.js';
import { byDeadline, commissions, lastStage, stageIds, stageOf } from '../model.js';
import { stageName, t } from '../i18n.js';
import { state } from '../store.js';
import { ICON, card } from './parts.js';
import { matching } from './list.js';

const RECENT_MS = 30 * 86400000;

export function renderBoard(todayText) {
  const last = lastStage(state.doc);
  const shown = matching(state.doc, 'all').filter((c) => c.done !== true || (Date.now() - Number(c.doneAt || c.updatedAt || 0) < RECENT_MS));
  const columns = state.doc.stages.filter((s) => s && s.id).map((s) => {
    const id = String(s.id);
    // Done work sits in the last column whatever stage it was left in.
    const items = shown.filter((c) => (id === last ? c.done === true || stageOf(state.doc, c) === id : c.done !== true && stageOf(state.doc, c) === id)).sort(byDeadline);
    return html`<section class="column" data-drop="${id}" aria-labelledby="col-${id}">
      <header class="column-head"><h2 id="col-${id}">${stageName(state.doc, id)}</h2><span class="count">${items.length}</span></header>
      ${id === last ? html`<p class="column-hint">${t('board.recent')}</p>` : ''}
      <div class="column-body">${items.length ? items.map((c) => card(c, todayText)) : html`<p class="empty">${t('board.empty')}</p>`}</div>
    </section>`;
  });
  const first = commissions(state.doc).length === 0;
  return html`<h1 class="sr-only">${t('nav.board')}</h1>${first ? startGuide() : ''}<div class="board">${columns}</div>`;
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
