// The list of commissions: filters, sorting by any column, totals per currency, and only the
// rows near the visible part drawn, so that thousands of commissions scroll and redraw quickly.
import { addDays, cents, duration, html, isDate, money, raw, today, weekday } from '../util.js';
import { balanceCents, byDeadline, commissions, currencyOf, deadlineState, paidCents, paymentState, stageIds, stageOf, workedMs } from '../model.js';
import { compareNames, dateLocale, dateOrderChoice, getLang, t, typeName } from '../i18n.js';
import { memo } from '../figures.js';
import { runningCommission, state } from '../store.js';
import { deadlineBadge, paymentBadge, revisionBadge, stageSelect, timerButton, titleLink, workedText } from './parts.js';
import { block, region } from './virtual.js';
import { searchNote, searchText } from './search.js';

export function tagsOf(c) {
  return Array.isArray(c.tags) ? c.tags.filter((x) => typeof x === 'string' && x) : [];
}

/** The last day (Sunday) of the week that holds a date; weeks start on Monday. */
export function weekEnd(dateText) {
  return addDays(dateText, (7 - weekday(dateText)) % 7);
}

function haystack(c) {
  return memo(c, 'search', () => {
    const own = c.fields && typeof c.fields === 'object' ? Object.values(c.fields).filter((v) => typeof v === 'string').join(' ') : '';
    return `${c.title || ''} ${c.client || ''} ${typeName(c.type)} ${tagsOf(c).join(' ')} ${c.notes || ''} ${own}`.toLowerCase();
  }, getLang());
}

/** The commissions that pass the search box and the filters; `show` picks open, due this week, late, done or all. */
export function matching(doc, show = state.filters.show, search = state.filters.search) {
  const { client, tag } = state.filters;
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  const todayText = today();
  const sunday = weekEnd(todayText);
  return commissions(doc).filter((c) => {
    if (show === 'open' && c.done === true) return false;
    if (show === 'archive' && c.done !== true) return false;
    if (show === 'late' && deadlineState(c, todayText) !== 'late') return false;
    if (show === 'week' && (c.done === true || !isDate(c.deadline) || c.deadline < todayText || c.deadline > sunday)) return false;
    if (client && String(c.client || '') !== client) return false;
    if (tag && !tagsOf(c).includes(tag)) return false;
    if (words.length) {
      const hay = haystack(c);
      if (!words.every((w) => hay.includes(w))) return false;
    }
    return true;
  });
}

export const SORT_KEYS = ['title', 'client', 'type', 'stage', 'deadline', 'worked', 'price', 'paid', 'balance', 'payment'];
const PAYMENT_ORDER = { unpaid: 0, partial: 1, paid: 2, over: 3, free: 4 };

function workedNow(c) {
  const run = runningCommission() === c ? Math.max(0, Date.now() - Number(state.doc.running.start)) : 0;
  return workedMs(c) + run;
}

/** A comparison for a column; ties keep the deadline order. */
export function sorter(key, dir) {
  const text = (f) => (a, b) => compareNames(f(a), f(b));
  const number = (f) => (a, b) => f(a) - f(b);
  const order = stageIds(state.doc);
  const by = {
    title: text((c) => c.title || ''),
    client: text((c) => c.client || ''),
    type: text((c) => typeName(c.type)),
    stage: number((c) => (c.done === true ? order.length : order.indexOf(stageOf(state.doc, c)))),
    deadline: byDeadline,
    worked: number(workedNow),
    price: (a, b) => cents(a.price) - cents(b.price) || String(a.currency || '').localeCompare(String(b.currency || '')),
    paid: number(paidCents),
    balance: number(balanceCents),
    payment: number((c) => PAYMENT_ORDER[paymentState(c)]),
  }[key] || byDeadline;
  return (a, b) => dir * by(a, b) || byDeadline(a, b);
}

/** Hours, price, paid and balance of a set of commissions, one line per currency. */
export function totalsByCurrency(list) {
  const out = new Map();
  for (const c of list) {
    const cur = currencyOf(state.doc, c);
    const g = out.get(cur) || { currency: cur, count: 0, ms: 0, price: 0, paid: 0, balance: 0 };
    g.count += 1;
    g.ms += workedNow(c);
    g.price += cents(c.price);
    g.paid += paidCents(c);
    g.balance += balanceCents(c);
    out.set(cur, g);
  }
  return [...out.values()].sort((a, b) => b.count - a.count || a.currency.localeCompare(b.currency));
}

const COLUMNS = 11;

// Where a row's own attributes go in its cached markup.
const ROW_ATTRS = '\u0001';

/** A commission's row, kept as markup until the commission or what the row shows of the rest changes. */
function row(c, i, attrs, todayText, lang) {
  const running = runningCommission() === c;
  const stages = state.doc.stages.map((s) => (s && typeof s === 'object' ? `${s.id}:${s.name || ''}` : '')).join('\u0000');
  const key = [todayText, lang, dateLocale(), dateOrderChoice(), running ? Math.floor(Date.now() / 60000) : '', stages, state.doc.settings.currency].join('|');
  return raw(memo(c, 'listRow', () => rowMarkup(c, todayText, lang), key).replace(ROW_ATTRS, String(attrs)));
}

function rowMarkup(c, todayText, lang) {
  const attrs = raw(ROW_ATTRS);
  return html`<tr class="${deadlineState(c, todayText)}" ${attrs}>
    <td class="title-cell">${titleLink(c)} ${revisionBadge(c)}</td>
    <td class="col-client">${c.client || ''}</td><td class="col-type">${typeName(c.type)}</td>
    <td>${stageSelect(c, `aria-label="${t('col.stage')}"`)}</td>
    <td>${deadlineBadge(c, todayText)}</td>
    <td class="num" data-worked="${c.id}">${workedText(c)}</td>
    <td class="num col-price">${money(Number(c.price) || 0, currencyOf(state.doc, c), lang)}</td>
    <td class="num col-paid">${money(paidCents(c) / 100, currencyOf(state.doc, c), lang)}</td>
    <td class="num">${money(balanceCents(c) / 100, currencyOf(state.doc, c), lang)}</td>
    <td>${paymentBadge(c)}</td>
    <td>${timerButton(c, true)}</td></tr>`.text;
}

export function renderList(todayText) {
  const f = state.filters;
  const sort = state.listSort || { key: 'deadline', dir: 1 };
  const all = matching(state.doc).sort(sorter(sort.key, sort.dir));
  const note = searchText() ? searchNote(all.length, matching(state.doc, state.filters.show, '').length) : '';
  const clients = [...new Set(commissions(state.doc).map((c) => String(c.client || '')).filter(Boolean))].sort(compareNames);
  const tags = [...new Set(commissions(state.doc).flatMap(tagsOf))].sort(compareNames);
  const lang = getLang();
  const totals = totalsByCurrency(all);
  const option = (value, label, current) => html`<option value="${value}" ${value === current ? 'selected' : ''}>${label}</option>`;
  const head = (key, label, cls = '') => {
    const on = sort.key === key;
    return html`<th scope="col" class="${cls}" aria-sort="${on ? (sort.dir > 0 ? 'ascending' : 'descending') : 'none'}"><button type="button" class="sort ${on ? 'on' : ''}"
      data-action="sort" data-sort="${key}" title="${t('list.sortBy', { column: label })}">${label}<span class="sort-mark" aria-hidden="true">${on ? (sort.dir > 0 ? '▲' : '▼') : ''}</span></button></th>`;
  };
  const body = region('list', all, {
    idOf: (c) => c.id,
    estimate: 45,
    rowIndex: 2,
    row: (c, i, attrs) => row(c, i, attrs, todayText, lang),
    spacer: (px) => html`<tr class="vpad" aria-hidden="true" data-pad="${px}"><td colspan="${COLUMNS}"></td></tr>`,
  });
  return html`<div class="view-head"><h1>${t('list.title')}</h1>
    ${block('list-filters', html`<div class="filters" id="list-filters">
      <label>${t('list.show')} <select data-filter="show">${[['open', t('list.open')], ['week', t('list.week')], ['late', t('list.late')], ['all', t('list.all')], ['archive', t('list.archive')]].map(([v, l]) => option(v, l, f.show))}</select></label>
      <label class="sr-only" for="filter-client">${t('col.client')}</label>
      <select id="filter-client" data-filter="client">${option('', t('list.anyClient'), f.client)}${clients.map((c) => option(c, c, f.client))}</select>
      <label class="sr-only" for="filter-tag">${t('detail.tags')}</label>
      <select id="filter-tag" data-filter="tag">${option('', t('list.anyTag'), f.tag)}${tags.map((x) => option(x, `#${x}`, f.tag))}</select>
      <span class="muted" id="list-count">${t('list.count', { count: all.length })}</span>
    </div>`)}</div>${note}
    ${all.length ? html`<div class="table-wrap" data-scroll="list"><table class="grid list-table" aria-rowcount="${all.length + 1 + totals.length}">
      <thead><tr aria-rowindex="1">${head('title', t('col.title'))}${head('client', t('col.client'))}${head('type', t('col.type'), 'col-type')}${head('stage', t('col.stage'))}
      ${head('deadline', t('col.deadline'))}${head('worked', t('col.worked'), 'num')}${head('price', t('col.price'), 'num col-price')}${head('paid', t('col.paid'), 'num col-paid')}${head('balance', t('col.balance'), 'num')}
      ${head('payment', t('col.payment'))}<th scope="col"><span class="sr-only">${t('col.timer')}</span></th></tr></thead>
      <tbody data-region="list">${body}</tbody>
      <tfoot class="${totals.length > 2 ? 'many' : ''}">${totals.map((g, n) => html`<tr class="totals" aria-rowindex="${all.length + 2 + n}"><th scope="row" colspan="2">${t('list.total', { currency: g.currency, count: g.count })}</th><td class="col-type"></td><td colspan="2"></td>
        <td class="num" data-total="hours">${duration(g.ms)}</td><td class="num col-price" data-total="price">${money(g.price / 100, g.currency, lang)}</td>
        <td class="num col-paid" data-total="paid">${money(g.paid / 100, g.currency, lang)}</td><td class="num" data-total="balance">${money(g.balance / 100, g.currency, lang)}</td><td colspan="2"></td></tr>`)}</tfoot>
      </table></div>` : html`<p class="empty">${t('list.empty')}</p>`}`;
}
