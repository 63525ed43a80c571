// Clients: their details, their commissions and what they brought in.
import { duration, escapeHtml, html } from '../util.js';
import { byDeadline, commissions, workedMs } from '../model.js';
import { totalsOf } from '../ledger.js';
import { amountsText, ratesText } from './counting.js';
import { compareNames, getLang, t, typeName } from '../i18n.js';
import { state } from '../store.js';
import { checkedField, deadlineBadge, paymentBadge } from './parts.js';
import { clientDocs } from './invoicing.js';

export function clientRecords() {
  return state.doc.clients.filter((c) => c && typeof c === 'object' && typeof c.name === 'string');
}

export function commissionsOf(client) {
  return commissions(state.doc).filter((c) => (client.id && c.clientId === client.id) || String(c.client || '') === client.name);
}

function totals(list) {
  let ms = 0;
  for (const c of list) ms += workedMs(c);
  return { ms, money: totalsOf(state.doc, list) };
}

export function renderClients(todayText) {
  const lang = getLang();
  const list = clientRecords().slice().sort((a, b) => compareNames(a.name, b.name));
  const selected = list.find((c) => c.id === state.client) || null;
  const rows = list.map((cl) => {
    const items = commissionsOf(cl);
    const sum = totals(items);
    return html`<li><button type="button" class="client-row ${selected === cl ? 'active' : ''}" data-action="client" data-client="${cl.id}" aria-current="${selected === cl ? 'true' : 'false'}">
      <span class="client-name">${cl.name}</span>
      <span class="muted">${t('list.count', { count: items.length })} · ${duration(sum.ms)}</span>
    </button></li>`;
  });
  let detail;
  if (selected) {
    const items = commissionsOf(selected).sort(byDeadline);
    const sum = totals(items);
    const own = selected.currency || state.doc.settings.currency;
    detail = html`<section class="panel client-detail" aria-labelledby="client-h">
      <h2 id="client-h">${selected.name}</h2>
      <div class="form-grid">
        <label>${t('clients.name')}<input type="text" data-client-field="name" data-client="${selected.id}" value="${selected.name}" maxlength="120"></label>
        <label>${t('clients.contact')}<input type="text" data-client-field="contact" data-client="${selected.id}" value="${selected.contact || ''}" maxlength="200"></label>
        <label>${t('clients.currency')}${checkedField({ key: `client|${selected.id}|currency`, id: 'err-client-currency', shown: selected.currency || '', inputmode: 'text', attrs: `data-client-field="currency" data-client="${escapeHtml(selected.id)}" maxlength="3" placeholder="${escapeHtml(state.doc.settings.currency)}"` })}</label>
        ${['legalName', 'address', 'taxId'].map((f) => html`<label>${t(`clients.${f}`)}<input type="text" data-client-field="${f}" data-client="${selected.id}" value="${typeof selected[f] === 'string' ? selected[f] : ''}" maxlength="${f === 'address' ? 300 : 120}"></label>`)}
        <label class="wide">${t('clients.notes')}<textarea data-client-field="notes" data-client="${selected.id}" rows="3">${selected.notes || ''}</textarea></label>
      </div>
      <dl class="stats">
        ${['paid', 'earned', 'outstanding'].map((k) => html`<div><dt>${t(`fig.${k}`)}</dt><dd data-testid="client-${k}">${amountsText(sum.money, k, own, lang)}</dd></div>`)}
        ${[...sum.money.values()].some((x) => x.openUnpaid > 0) ? html`<div><dt>${t('fig.openUnpaid')}</dt><dd data-testid="client-openUnpaid">${amountsText(sum.money, 'openUnpaid', own, lang)}</dd></div>` : ''}
        <div><dt>${t('clients.hours')}</dt><dd>${duration(sum.ms)}</dd></div>
        <div><dt>${t('fig.rate')}</dt><dd data-testid="client-rate">${ratesText(sum.money, lang)}</dd></div>
        ${selected.publicCode ? html`<div><dt>${t('clients.publicCode')}</dt><dd data-testid="public-code">${selected.publicCode}</dd></div>` : ''}
      </dl>
      <h3>${t('clients.commissions')}</h3>
      ${items.length ? html`<ul class="plain">${items.map((c) => html`<li><button type="button" class="link" data-action="open" data-c="${c.id}">${c.title || t('commission.untitled')}</button>
        <span class="muted">${typeName(c.type)}</span> ${deadlineBadge(c, todayText)} ${paymentBadge(c)}</li>`)}</ul>` : html`<p class="muted">${t('board.empty')}</p>`}
      ${clientDocs(selected, todayText)}
      <p><button type="button" class="btn danger" data-action="client-delete" data-client="${selected.id}">${t('clients.delete')}</button></p>
    </section>`;
  } else {
    detail = html`<section class="panel"><p class="muted">${list.length ? t('clients.pick') : t('clients.empty')}</p></section>`;
  }
  return html`<div class="view-head"><h1>${t('clients.title')}</h1>
    <form class="inline-form" data-form="client-add"><label class="sr-only" for="client-new">${t('clients.namePlaceholder')}</label>
      <input id="client-new" name="name" type="text" required maxlength="120" placeholder="${t('clients.namePlaceholder')}">
      <button type="submit" class="btn">${t('clients.add')}</button></form></div>
    ${list.length ? html`<div class="clients-layout"><ul class="plain client-list">${rows}</ul>${detail}</div>` : detail}`;
}
