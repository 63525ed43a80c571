// The list of commissions sorted by deadline, with filters and the archive of done work.
import { html, money, today } from '../util.js';
import { balanceCents, byDeadline, commissions, deadlineState } from '../model.js';
import { getLang, t, typeName } from '../i18n.js';
import { state } from '../store.js';
import { deadlineBadge, paymentBadge, revisionBadge, stageSelect, timerButton, workedText } from './parts.js';

export function tagsOf(c) {
  return Array.isArray(c.tags) ? c.tags.filter((x) => typeof x === 'string' && x) : [];
}

/** The commissions that pass the search box and the filters; `show` picks open, late, done or all. */
export function matching(doc, show = state.filters.show) {
  const { search, client, tag } = state.filters;
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  const todayText = today();
  return commissions(doc).filter((c) => {
    if (show === 'open' && c.done === true) return false;
    if (show === 'archive' && c.done !== true) return false;
    if (show === 'late' && deadlineState(c, todayText) !== 'late') return false;
    if (client && String(c.client || '') !== client) return false;
    if (tag && !tagsOf(c).includes(tag)) return false;
    if (words.length) {
      const hay = `${c.title || ''} ${c.client || ''} ${typeName(c.type)} ${tagsOf(c).join(' ')} ${c.notes || ''}`.toLowerCase();
      if (!words.every((w) => hay.includes(w))) return false;
    }
    return true;
  });
}

// Long lists are drawn in pages so that a large archive stays quick to open.
const PAGE = 300;

export function renderList(todayText) {
  const all = matching(state.doc).sort(byDeadline);
  const limit = state.listLimit || PAGE;
  const items = all.slice(0, limit);
  const clients = [...new Set(commissions(state.doc).map((c) => String(c.client || '')).filter(Boolean))].sort();
  const tags = [...new Set(commissions(state.doc).flatMap(tagsOf))].sort();
  const lang = getLang();
  const f = state.filters;
  const option = (value, label, current) => html`<option value="${value}" ${value === current ? 'selected' : ''}>${label}</option>`;
  return html`<div class="view-head"><h1>${t('list.title')}</h1>
    <div class="filters">
      <label>${t('list.show')} <select data-filter="show">${[['open', t('list.open')], ['late', t('list.late')], ['all', t('list.all')], ['archive', t('list.archive')]].map(([v, l]) => option(v, l, f.show))}</select></label>
      <label class="sr-only" for="filter-client">${t('col.client')}</label>
      <select id="filter-client" data-filter="client">${option('', t('list.anyClient'), f.client)}${clients.map((c) => option(c, c, f.client))}</select>
      <label class="sr-only" for="filter-tag">${t('detail.tags')}</label>
      <select id="filter-tag" data-filter="tag">${option('', t('list.anyTag'), f.tag)}${tags.map((x) => option(x, `#${x}`, f.tag))}</select>
      <span class="muted">${t('list.count', { count: all.length })}</span>
    </div></div>
    ${items.length ? html`<div class="table-wrap"><table class="grid">
      <thead><tr><th scope="col">${t('col.title')}</th><th scope="col">${t('col.client')}</th><th scope="col">${t('col.type')}</th><th scope="col">${t('col.stage')}</th>
      <th scope="col">${t('col.deadline')}</th><th scope="col" class="num">${t('col.worked')}</th><th scope="col" class="num">${t('col.price')}</th><th scope="col" class="num">${t('col.balance')}</th>
      <th scope="col">${t('col.payment')}</th><th scope="col"><span class="sr-only">${t('col.timer')}</span></th></tr></thead>
      <tbody>${items.map((c) => html`<tr class="${deadlineState(c, todayText)}">
        <td><button type="button" class="link" data-action="open" data-c="${c.id}">${c.title || t('commission.untitled')}</button> ${revisionBadge(c)}</td>
        <td>${c.client || ''}</td><td>${typeName(c.type)}</td>
        <td>${stageSelect(c, `aria-label="${t('col.stage')}"`)}</td>
        <td>${deadlineBadge(c, todayText)}</td>
        <td class="num" data-worked="${c.id}">${workedText(c)}</td>
        <td class="num">${money(Number(c.price) || 0, c.currency, lang)}</td>
        <td class="num">${money(balanceCents(c) / 100, c.currency, lang)}</td>
        <td>${paymentBadge(c)}</td>
        <td>${timerButton(c, true)}</td></tr>`)}</tbody></table></div>
      ${all.length > items.length ? html`<p><button type="button" class="btn" data-action="list-more">${t('list.more', { count: all.length - items.length })}</button></p>` : ''}` : html`<p class="empty">${t('list.empty')}</p>`}`;
}
