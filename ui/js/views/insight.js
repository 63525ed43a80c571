// Insight: where the hours go, what they earn, and what is still owed.
import { duration, html, money } from '../util.js';
import { commissions, currencyOf, openCommissions, stageIds, workByMonth, workByStage, workedMs } from '../model.js';
import { lastMonths } from '../estimates.js';
import { commissionFigures, commissionRate, paidByMonth, totalsOf } from '../ledger.js';
import { compactNumber, getLang, hoursNumber, monthShort, stageName, t, typeName } from '../i18n.js';
import { state } from '../store.js';
import { barChart, columnChart } from '../charts.js';
import { titleLink } from './parts.js';
import { amountsText, figuresHelp, rateText, ratesText } from './counting.js';

/** The commissions grouped by a key, each group with its hours and its totals per currency, most worked first. */
function groups(doc, list, keyOf) {
  const out = new Map();
  for (const c of list) {
    const key = keyOf(c) || '—';
    if (!out.has(key)) out.set(key, []);
    out.get(key).push(c);
  }
  return [...out].map(([key, items]) => {
    let ms = 0;
    for (const c of items) ms += workedMs(c);
    return { key, ms, count: items.length, totals: totalsOf(doc, items) };
  }).sort((a, b) => b.ms - a.ms);
}

export function renderInsight(todayText) {
  const lang = getLang();
  const doc = state.doc;
  const month = todayText.slice(0, 7);
  const all = commissions(doc);
  let monthMs = 0;
  for (const c of all) monthMs += workByMonth(c).get(month) || 0;
  const paid = paidByMonth(doc);
  const currency = doc.settings.currency || 'EUR';
  const currencies = [...new Set([currency, ...all.map((c) => currencyOf(doc, c))])];
  const sumFor = (m, cur) => paid.get(`${m}|${cur}`) || 0;
  const thisMonth = totalsOf(doc, all, { from: `${month}-01`, to: `${month}-31` });
  const now = totalsOf(doc, all);
  const owed = all.map((c) => ({ c, f: commissionFigures(doc, c) })).filter((x) => x.f.outstanding > 0).sort((a, b) => b.f.outstanding - a.f.outstanding);
  const byClient = groups(doc, all, (c) => c.client).filter((g) => g.ms > 0);
  const byType = groups(doc, all, (c) => typeName(c.type)).filter((g) => g.ms > 0 || [...g.totals.values()].some((x) => x.earned > 0));
  const stageMs = {};
  for (const c of all) for (const [k, v] of Object.entries(workByStage(doc, c))) stageMs[k] = (stageMs[k] || 0) + v;
  const stageRows = stageIds(doc).filter((id) => stageMs[id]).map((id) => ({ label: stageName(doc, id), value: stageMs[id], text: duration(stageMs[id]) }));
  const perCommission = all.filter((c) => workedMs(c) > 0).sort((a, b) => workedMs(b) - workedMs(a)).slice(0, 12);
  const months = lastMonths(12, todayText);
  const none = html`<p class="muted">${t('insight.noData')}</p>`;
  const openUnpaid = [...now.values()].some((x) => x.openUnpaid > 0);
  return html`<h1>${t('insight.title')}</h1>
    <dl class="stats cards">
      <div><dt>${t('insight.hoursMonth')}</dt><dd>${duration(monthMs)}</dd></div>
      <div><dt>${t('fig.paidMonth')}</dt><dd data-testid="paid-month">${amountsText(thisMonth, 'paid', currency, lang)}</dd></div>
      <div><dt>${t('fig.earnedMonth')}</dt><dd data-testid="earned-month">${amountsText(thisMonth, 'earned', currency, lang)}</dd></div>
      <div><dt>${t('fig.outstanding')}</dt><dd data-testid="outstanding">${amountsText(now, 'outstanding', currency, lang)}</dd>
        ${openUnpaid ? html`<dd class="muted small" data-testid="open-unpaid">${t('fig.openUnpaid')}: ${amountsText(now, 'openUnpaid', currency, lang)}</dd>` : ''}</div>
      <div><dt>${t('insight.open')}</dt><dd>${openCommissions(doc).length} / ${doc.settings.slots}</dd></div>
      <div><dt>${t('fig.rate')}</dt><dd data-testid="overall-rate">${ratesText(now, lang)}</dd></div>
    </dl>
    ${figuresHelp()}
    <div class="insight-grid">
      <section class="panel"><h2>${t('fig.paidByMonth')}</h2>
        ${currencies.map((cur) => {
          const rows = months.map((m) => ({ label: monthShort(m), value: sumFor(m, cur), text: money(sumFor(m, cur) / 100, cur, lang), short: compactNumber(sumFor(m, cur) / 100) }));
          return rows.some((r) => r.value) ? html`<h3 class="muted small">${cur}</h3>${columnChart(rows, { title: `${t('fig.paidByMonth')} ${cur}` })}` : '';
        })}
        ${currencies.some((cur) => months.some((m) => sumFor(m, cur))) ? '' : none}
      </section>
      <section class="panel"><h2>${t('insight.byClient')}</h2>
        ${byClient.length ? barChart(byClient.map((g) => ({ label: g.key, value: g.ms, text: `${hoursNumber(g.ms)} h` })), { title: t('insight.byClient') }) : none}</section>
      <section class="panel"><h2>${t('insight.byStage')}</h2>
        ${stageRows.length ? barChart(stageRows, { title: t('insight.byStage') }) : none}</section>
      <section class="panel"><h2>${t('insight.byType')}</h2>
        ${byType.length ? html`<div class="table-wrap"><table class="grid compact"><thead><tr><th scope="col">${t('col.type')}</th><th scope="col" class="num">${t('col.commissions')}</th><th scope="col" class="num">${t('col.hours')}</th><th scope="col" class="num">${t('fig.rate')}</th></tr></thead>
          <tbody>${byType.map((g) => html`<tr><td>${g.key}</td><td class="num">${g.count}</td><td class="num">${hoursNumber(g.ms)}</td><td class="num rates">${ratesText(g.totals, lang)}</td></tr>`)}</tbody></table></div>` : none}</section>
      <section class="panel wide"><h2>${t('insight.byCommission')}</h2>
        ${perCommission.length ? html`${barChart(perCommission.map((c) => ({ label: c.title || t('commission.untitled'), value: workedMs(c), text: `${hoursNumber(workedMs(c))} h · ${rateText(commissionRate(doc, c), currencyOf(doc, c), lang)}` })), { title: t('insight.byCommission'), max: 12, wide: true })}` : none}</section>
      <section class="panel wide"><h2>${t('fig.outstanding')}</h2>
        ${owed.length ? html`<div class="table-wrap"><table class="grid compact"><thead><tr><th scope="col">${t('col.title')}</th><th scope="col">${t('col.client')}</th><th scope="col" class="num">${t('col.price')}</th><th scope="col" class="num">${t('fig.outstanding')}</th></tr></thead>
          <tbody>${owed.slice(0, 50).map(({ c, f }) => html`<tr><td>${titleLink(c)}</td><td>${c.client || ''}</td>
          <td class="num">${money(f.price / 100, f.currency, lang)}</td><td class="num">${money(f.outstanding / 100, f.currency, lang)}</td></tr>`)}</tbody></table></div>` : html`<p class="muted">${t('insight.nothingOwed')}</p>`}</section>
    </div>`;
}
