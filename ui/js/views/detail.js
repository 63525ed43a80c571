// The commission dialog: every field, its sessions, payments and revision rounds.
import { duration, escapeHtml, html, isDate, localDate, money, raw, today } from '../util.js';
import { METHOD_MAX, amountHint, amountText, decimalText } from '../money.js';
import { commissionFigures, feeCents, homeCurrency } from '../ledger.js';
import '../moneytexts.js';
import { balanceCents, currencyOf, findCommission, paidCents, paymentState, paymentsOf, revisionSummary, revisionsOf, stageOf, workByStage } from '../model.js';
import { COMMISSION_TYPES, dateLocale, dateTime, getLang, mediumDate, stageName, t, timeOfDay, typeName } from '../i18n.js';
import { hasHost } from '../bridge.js';
import { state } from '../store.js';
import { ICON, checkedField, dateInput, deadlineBadge, paymentBadge, stageSelect, timerButton, workedText } from './parts.js';
import { commissionDocs } from './invoicing.js';
import { block, region } from './virtual.js';
import { customFieldInputs } from './fields.js';
import { memo } from '../figures.js';

// The suggestions of the payment method field; any other text is taken as typed.
const METHODS = ['transfer', 'card', 'platform', 'cash'];

export function renderDetail() {
  const c = findCommission(state.doc, state.selected);
  if (!c) return '';
  const lang = getLang();
  const todayText = today();
  const stages = state.doc.stages.filter((s) => s && s.id);
  const rev = revisionSummary(c);
  const byStage = workByStage(state.doc, c);
  const sessions = indexed(c.sessions).sort((a, b) => b.s.start - a.s.start);
  const editing = state.editSession;
  const links = Array.isArray(c.links) ? c.links.filter((l) => typeof l === 'string') : [];
  const stageOptions = (selected) => stages.map((s) => html`<option value="${s.id}" ${String(s.id) === selected ? 'selected' : ''}>${stageName(state.doc, s.id)}</option>`);
  const current = stageOf(state.doc, c);
  const done = c.done === true;
  const err = state.detailError || {};
  const currency = currencyOf(state.doc, c);
  const figures = commissionFigures(state.doc, c);
  const home = homeCurrency(state.doc);
  const payProblem = err.payment || {};
  const titleRefused = state.fieldErrors[`${c.id}|title`];
  const deadlineRefused = state.fieldErrors[`${c.id}|deadline`];
  const titleCount = [...(titleRefused ? titleRefused.text : c.title || '').trim()].length;
  return html`<form method="dialog" class="dialog-head">
      <h2 id="detail-title">${c.title || t('commission.untitled')}</h2>
      <div class="head-badges">${deadlineBadge(c, todayText)} ${paymentBadge(c)}</div>
      ${timerButton(c)}
      <button type="button" class="icon-btn" data-action="close-detail" aria-label="${t('detail.close')}" title="${t('detail.close')} (Esc)">${raw(ICON.close)}</button>
    </form>
    <div class="dialog-body">
      <section aria-labelledby="d-fields" class="d-section">
        <h3 id="d-fields">${t('detail.fields')}</h3>
        <div class="form-grid">
          <label class="wide"><span class="label-row">${t('detail.titleField')}<span class="counter ${titleCount > 200 ? 'over' : ''}" id="title-count" aria-live="polite">${titleCount}/200</span></span>
            <input type="text" data-field="title" data-c="${c.id}" value="${titleRefused ? titleRefused.text : c.title || ''}" id="d-title" aria-describedby="title-count err-title" ${titleRefused ? raw('aria-invalid="true"') : ''}>
            <span class="field-error" id="err-title" role="alert">${titleRefused ? titleRefused.message : ''}</span></label>
          <label>${t('detail.client')}<input type="text" data-field="client" data-c="${c.id}" value="${c.client || ''}" list="clients-list" maxlength="120"></label>
          <label>${t('detail.type')}<input type="text" data-field="type" data-c="${c.id}" value="${typeName(c.type)}" list="types-list" maxlength="80"></label>
          <label>${t('detail.stage')}${stageSelect(c)}</label>
          <label>${t('detail.deadline')}${dateInput({ value: c.deadline || '', text: deadlineRefused?.text, attrs: `data-field="deadline" data-c="${escapeHtml(c.id)}" aria-describedby="err-deadline" ${deadlineRefused ? 'aria-invalid="true"' : ''}` })}
            <span class="field-error" id="err-deadline" role="alert">${deadlineRefused ? deadlineRefused.message : ''}</span></label>
          <label>${t('detail.price')}${checkedField({ key: `${c.id}|price`, id: 'err-price', shown: amountText(c.price, lang, currency), attrs: `data-field="price" data-c="${escapeHtml(c.id)}" placeholder="${escapeHtml(amountHint(lang, currency))}"` })}</label>
          <label>${t('detail.currency')}${checkedField({ key: `${c.id}|currency`, id: 'err-currency', shown: c.currency || '', inputmode: 'text', attrs: `data-field="currency" data-c="${escapeHtml(c.id)}" maxlength="3"` })}</label>
          <label>${t('detail.estimate')}${checkedField({ key: `${c.id}|estimateHours`, id: 'err-estimateHours', shown: decimalText(c.estimateHours, lang), attrs: `data-field="estimateHours" data-c="${escapeHtml(c.id)}" placeholder="0"` })}</label>
          <label>${t('detail.tags')}<input type="text" data-field="tags" data-c="${c.id}" value="${(Array.isArray(c.tags) ? c.tags : []).join(', ')}"></label>
          ${customFieldInputs(c)}
          <label class="wide">${t('detail.links')}<textarea data-field="links" data-c="${c.id}" rows="2">${links.join('\n')}</textarea></label>
          ${links.length ? html`<ul class="plain links wide">${links.map((l) => html`<li>${hasHost ? html`<span class="link-text">${l}</span>` : html`<a href="${/^https?:\/\//i.test(l) ? l : '#'}" target="_blank" rel="noopener noreferrer">${l}</a>`}
            <button type="button" class="btn small" data-action="copy" data-text="${l}">${t('detail.copyLink')}</button></li>`)}</ul>` : ''}
          <label class="wide">${t('detail.notes')}<textarea data-field="notes" data-c="${c.id}" rows="3">${c.notes || ''}</textarea></label>
        </div>
      </section>

      ${block(`d-time-section-${c.id}`, html`<section id="d-time-section-${c.id}" aria-labelledby="d-time" class="d-section">
        <h3 id="d-time">${t('detail.time')} <span class="muted" data-worked="${c.id}">${workedText(c)}</span></h3>
        ${Object.keys(byStage).length ? html`<p class="muted">${t('detail.byStage')}: ${Object.entries(byStage).map(([k, v]) => t('detail.stageTime', { stage: stageName(state.doc, k), time: duration(v) })).join(' · ')}</p>` : ''}
        <form class="inline-form" novalidate data-form="session-add" data-c="${c.id}">
          <label>${t('col.start')}${dateInput({ kind: 'datetime', value: Date.now() - 3600000, attrs: 'name="start" required' })}</label>
          <label>${t('col.end')}${dateInput({ kind: 'datetime', value: Date.now(), attrs: 'name="end" required' })}</label>
          <label>${t('col.stage')}<select name="stage">${stageOptions(current)}</select></label>
          <button type="submit" class="btn">${raw(ICON.plus)} ${t('detail.addSession')}</button>
        </form>
        <p class="error" role="alert" id="session-error">${err.session ? t(err.session) : ''}</p>
        ${sessions.length ? html`<div class="table-wrap short" data-scroll="sessions:${c.id}"><table class="grid compact"><thead><tr><th scope="col">${t('col.start')}</th><th scope="col">${t('col.end')}</th><th scope="col" class="num">${t('col.length')}</th><th scope="col">${t('col.stage')}</th><th scope="col"><span class="sr-only">${t('col.actions')}</span></th></tr></thead>
          <tbody data-region="sessions:${c.id}">${region(`sessions:${c.id}`, sessions, {
            idOf: (x) => x.index,
            estimate: 37,
            // The sessions' box shows about seven rows: a long history is drawn where it is seen,
            // so that opening the dialog stays quick.
            height: 260,
            threshold: 12,
            overscan: 300,
            spacer: (px) => html`<tr class="vpad" aria-hidden="true" data-pad="${px}"><td colspan="5"></td></tr>`,
            row: ({ s, index }, n, attrs) => (editing === index ? html`<tr class="editing" ${attrs}><td colspan="5">
            <form class="inline-form" novalidate data-form="session-edit" data-c="${c.id}" data-index="${index}">
              <label>${t('col.start')}${dateInput({ kind: 'datetime', value: Number(s.start), attrs: 'name="start" required' })}</label>
              <label>${t('col.end')}${dateInput({ kind: 'datetime', value: Number(s.end), attrs: 'name="end" required' })}</label>
              <label>${t('col.stage')}<select name="stage">${stageOptions(s.stage || current)}</select></label>
              <button type="submit" class="btn">${t('detail.save')}</button>
              <button type="button" class="btn ghost" data-action="session-cancel">${t('detail.cancel')}</button>
            </form></td></tr>` : sessionRow(c, s, index, current, attrs)),
          })}</tbody></table></div>` : html`<p class="muted">${t('detail.noSessions')}</p>`}
      </section>`)}

      <section aria-labelledby="d-money" class="d-section">
        <h3 id="d-money">${t('detail.money')} ${paymentBadge(c)}</h3>
        <p><span data-testid="paid">${t('detail.paid', { paid: money(paidCents(c) / 100, currency, lang), price: money(Number(c.price) || 0, currency, lang) })}</span> ·
          <strong data-testid="balance" class="${paymentState(c)}">${paymentState(c) === 'over' ? t('detail.overpaid', { amount: money(-balanceCents(c) / 100, currency, lang) })
            : t('detail.balance', { balance: money(balanceCents(c) / 100, currency, lang) })}</strong>
          ${figures.fees ? html` · <span data-testid="fees">${t('pay.feesNet', { fees: money(figures.fees / 100, currency, lang), net: money(figures.net / 100, currency, lang) })}</span>` : ''}</p>
        <form class="inline-form" novalidate data-form="payment-add" data-c="${c.id}">
          <label>${t('col.date')}${dateInput({ value: todayText, attrs: `name="date" required aria-describedby="payment-error" ${payProblem.field === 'date' ? 'aria-invalid="true"' : ''}` })}</label>
          <label>${t('col.amount')}<input type="text" name="amount" inputmode="decimal" autocomplete="off" spellcheck="false" placeholder="${amountHint(lang, currency)}" aria-describedby="payment-error" ${payProblem.field === 'amount' ? raw('aria-invalid="true"') : ''}></label>
          <label>${t('pay.fee')}<input type="text" name="fee" inputmode="decimal" autocomplete="off" spellcheck="false" placeholder="${t('pay.feeHint', { zero: amountHint(lang, currency) })}" aria-describedby="payment-error" ${payProblem.field === 'fee' ? raw('aria-invalid="true"') : ''}></label>
          ${currency !== home ? html`<label>${t('pay.rate', { currency, home })}<input type="text" name="rate" inputmode="decimal" autocomplete="off" spellcheck="false" aria-describedby="payment-error" ${payProblem.field === 'rate' ? raw('aria-invalid="true"') : ''}></label>` : ''}
          <label>${t('pay.method')}<input type="text" name="method" list="payment-methods" autocomplete="off" maxlength="${METHOD_MAX}"></label>
          <datalist id="payment-methods">${METHODS.map((m) => html`<option value="${t(`pay.method.${m}`)}"></option>`)}</datalist>
          <label>${t('col.kind')}<select name="kind"><option value="deposit" ${paymentsOf(c).length ? '' : 'selected'}>${t('detail.deposit')}</option><option value="instalment" ${paymentsOf(c).length ? 'selected' : ''}>${t('detail.instalment')}</option></select></label>
          <button type="submit" class="btn">${raw(ICON.plus)} ${t('detail.addPayment')}</button>
        </form>
        <p class="error" role="alert" id="payment-error">${payProblem.message || ''}</p>
        ${paymentsOf(c).length ? html`<table class="grid compact"><thead><tr><th scope="col">${t('col.date')}</th><th scope="col">${t('col.kind')}</th><th scope="col">${t('pay.method')}</th><th scope="col" class="num">${t('col.amount')}</th><th scope="col" class="num">${t('pay.fee')}</th><th scope="col"><span class="sr-only">${t('col.actions')}</span></th></tr></thead>
          <tbody>${indexed(c.payments).map(({ s: p, index: i }) => html`<tr data-row="payment" data-index="${i}" tabindex="-1"><td>${isDate(p.date) ? mediumDate(p.date) : p.date || ''}</td><td>${p.kind === 'deposit' ? t('detail.deposit') : t('detail.instalment')}</td><td>${typeof p.method === 'string' ? p.method : ''}</td><td class="num">${money(Number(p.amount) || 0, currency, lang)}</td><td class="num">${feeCents(p) ? money(feeCents(p) / 100, currency, lang) : ''}</td>
          <td class="row-actions"><button type="button" class="icon-btn" data-action="payment-remove" data-c="${c.id}" data-index="${i}" aria-label="${t('detail.removePayment')}" title="${t('detail.removePayment')}">${raw(ICON.trash)}</button></td></tr>`)}</tbody></table>` : html`<p class="muted">${t('detail.noPayments')}</p>`}
        ${commissionDocs(c)}
      </section>

      ${block(`d-rev-section-${c.id}`, html`<section id="d-rev-section-${c.id}" aria-labelledby="d-rev" class="d-section">
        <h3 id="d-rev">${t('detail.revisions')} <span class="badge ${rev.over ? 'over' : 'muted'}" data-testid="revisions">${t('rev.count', rev)}</span>
          ${rev.over ? html`<span class="badge over" data-testid="revisions-over">${t('rev.over', rev)}</span>` : ''}</h3>
        <div class="inline-form">
          <label>${t('detail.included')}${checkedField({ key: `${c.id}|revisionsIncluded`, id: 'err-revisionsIncluded', shown: String(rev.included), inputmode: 'numeric', attrs: `data-field="revisionsIncluded" data-c="${escapeHtml(c.id)}"` })}</label>
        </div>
        <form class="inline-form" data-form="revision-add" data-c="${c.id}">
          <label>${t('col.stage')}<select name="stage">${stageOptions(current)}</select></label>
          <label>${t('col.note')}<input type="text" name="note" maxlength="200"></label>
          <button type="submit" class="btn">${raw(ICON.plus)} ${t('detail.addRevision')}</button>
        </form>
        ${Object.keys(rev.perStage).length ? html`<p class="muted">${t('detail.byStage')}: ${Object.entries(rev.perStage).map(([k, v]) => `${stageName(state.doc, k || current)} ${v}`).join(' · ')}</p>` : ''}
        ${revisionsOf(c).length ? html`<ol class="revisions">${indexed(c.revisions).map(({ s: r, index: i }, n) => html`<li class="${n >= rev.included ? 'over' : ''}" data-row="revision" data-index="${i}" tabindex="-1">
          <span>${stageName(state.doc, r.stage || current)}</span> <span class="muted">${r.at ? dateTime(r.at) : ''}</span> ${r.note || ''}
          <button type="button" class="icon-btn" data-action="revision-remove" data-c="${c.id}" data-index="${i}" aria-label="${t('detail.removeRevision')}" title="${t('detail.removeRevision')}">${raw(ICON.trash)}</button></li>`)}</ol>` : html`<p class="muted">${t('detail.noRevisions')}</p>`}
      </section>`)}
    </div>
    <div class="dialog-foot">
      <button type="button" class="btn ${done ? '' : 'primary'}" data-action="${done ? 'reopen' : 'mark-done'}" data-c="${c.id}">${done ? t('detail.reopen') : t('detail.markDone')}</button>
      <button type="button" class="btn danger" data-action="delete-commission" data-c="${c.id}">${t('detail.delete')}</button>
    </div>`;
}

/** A session's row, kept as markup until the session or what the row shows of the rest changes. */
function sessionRow(c, s, index, current, attrs) {
  const stage = stageName(state.doc, s.stage || current);
  const note = typeof s.note === 'string' ? s.note : '';
  const key = [getLang(), dateLocale(), c.id, index, s.start, s.end, stage, note].join('|');
  const markup = memo(s, 'row', () => html`<tr data-row="session" data-index="${index}" tabindex="-1" ${raw(ROW_ATTRS)}><td>${dateTime(s.start)}</td><td>${localDate(s.end) === localDate(s.start) ? timeOfDay(s.end) : dateTime(s.end)}</td>
            <td class="num">${duration(s.end - s.start)}</td><td>${stage}${note ? html` <span class="muted session-note">· ${note}</span>` : ''}</td>
            <td class="row-actions"><button type="button" class="icon-btn" data-action="session-edit" data-c="${c.id}" data-index="${index}" aria-label="${t('detail.editSession')}" title="${t('detail.editSession')}">${raw(ICON.edit)}</button>
            <button type="button" class="icon-btn" data-action="session-remove" data-c="${c.id}" data-index="${index}" aria-label="${t('detail.removeSession')}" title="${t('detail.removeSession')}">${raw(ICON.trash)}</button></td></tr>`.text, key);
  return raw(markup.replace(ROW_ATTRS, String(attrs)));
}

const ROW_ATTRS = '\u0001';

/** The object elements of a stored list with their positions in it, so edits hit the right one. */
function indexed(list) {
  return (Array.isArray(list) ? list : []).map((s, index) => ({ s, index })).filter((x) => x.s && typeof x.s === 'object');
}

export function typeOptions() {
  return html`${COMMISSION_TYPES.map((k) => html`<option value="${t(`type.${k}`)}"></option>`)}`;
}

