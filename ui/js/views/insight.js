// Insight: where the hours go, what they earn, and what is still owed.
import { cents, duration, html, money } from '../util.js';
import { balanceCents, commissions, currencyOf, openCommissions, paymentsOf, stageIds, workByMonth, workByStage, workedMs } from '../model.js';
import { earningsByMonth, groupTotals, hourlyCents, lastMonths, ratesOf, summarize } from '../estimates.js';
import { compactNumber, getLang, hoursNumber, monthShort, stageName, t, typeName } from '../i18n.js';
import { state } from '../store.js';
import { barChart, columnChart } from '../charts.js';
import { titleLink } from './parts.js';

function rate(priceCents, ms, currency, lang) {
  const perHour = hourlyCents(priceCents, ms);
  return perHour === null ? t('insight.noRate') : t('insight.perHour', { amount: money(perHour / 100, currency, lang) });
}

/** One rate per currency side by side ("€16.00/h · ¥1,200/h"). */
function rates(summary, lang) {
  const list = ratesOf(summary);
  return list.length ? list.map(([cur, perHour]) => t('insight.perHour', { amount: money(perHour / 100, cur, lang) })).join(' · ') : t('insight.noRate');
}

export function renderInsight(todayText) {
  const lang = getLang();
  const doc = state.doc;
  const month = todayText.slice(0, 7);
  const all = commissions(doc);
  let monthMs = 0;
  for (const c of all) monthMs += workByMonth(c).get(month) || 0;
  const earnings = earningsByMonth(doc);
  const currency = doc.settings.currency || 'EUR';
  const currencies = [...new Set([currency, ...all.map((c) => currencyOf(doc, c))])];
  const sumFor = (m, cur) => earnings.get(`${m}|${cur}`) || 0;
  const outstanding = new Map();
  for (const c of all) {
    const b = balanceCents(c);
    if (b > 0 && (c.done === true || paymentsOf(c).length || cents(c.price) > 0)) outstanding.set(currencyOf(doc, c), (outstanding.get(currencyOf(doc, c)) || 0) + b);
  }
  const owed = all.filter((c) => balanceCents(c) > 0).sort((a, b) => balanceCents(b) - balanceCents(a));
  const byClient = groupTotals(doc, (c) => c.client).filter((g) => g.ms > 0);
  const byType = groupTotals(doc, (c) => typeName(c.type)).filter((g) => g.ms > 0 || [...g.currencies.values()].some((m) => m.billedCents > 0));
  const overall = summarize(doc, all);
  const stageMs = {};
  for (const c of all) for (const [k, v] of Object.entries(workByStage(doc, c))) stageMs[k] = (stageMs[k] || 0) + v;
  const stageRows = stageIds(doc).filter((id) => stageMs[id]).map((id) => ({ label: stageName(doc, id), value: stageMs[id], text: duration(stageMs[id]) }));
  const perCommission = all.filter((c) => workedMs(c) > 0).sort((a, b) => workedMs(b) - workedMs(a)).slice(0, 12);
  const months = lastMonths(12, todayText);
  const earnedMonth = currencies.map((cur) => [cur, sumFor(month, cur)]).filter(([, v]) => v > 0);
  const none = html`<p class="muted">${t('insight.noData')}</p>`;
  return html`<h1>${t('insight.title')}</h1>
    <dl class="stats cards">
      <div><dt>${t('insight.hoursMonth')}</dt><dd>${duration(monthMs)}</dd></div>
      <div><dt>${t('insight.earnedMonth')}</dt><dd>${earnedMonth.length ? earnedMonth.map(([cur, v]) => money(v / 100, cur, lang)).join(' · ') : money(0, currency, lang)}</dd></div>
      <div><dt>${t('insight.outstanding')}</dt><dd>${outstanding.size ? [...outstanding].map(([cur, v]) => money(v / 100, cur, lang)).join(' · ') : money(0, currency, lang)}</dd></div>
      <div><dt>${t('insight.open')}</dt><dd>${openCommissions(doc).length} / ${doc.settings.slots}</dd></div>
      <div><dt>${t('insight.rate')}</dt><dd data-testid="overall-rate">${rates(overall, lang)}</dd></div>
    </dl>
    <p class="muted small">${t('insight.rateHint')}</p>
    <div class="insight-grid">
      <section class="panel"><h2>${t('insight.earnings')}</h2>
        ${currencies.map((cur) => {
          const rows = months.map((m) => ({ label: monthShort(m), value: sumFor(m, cur), text: money(sumFor(m, cur) / 100, cur, lang), short: compactNumber(sumFor(m, cur) / 100) }));
          return rows.some((r) => r.value) ? html`<h3 class="muted small">${cur}</h3>${columnChart(rows, { title: `${t('insight.earnings')} ${cur}` })}` : '';
        })}
        ${currencies.some((cur) => months.some((m) => sumFor(m, cur))) ? '' : none}
      </section>
      <section class="panel"><h2>${t('insight.byClient')}</h2>
        ${byClient.length ? barChart(byClient.map((g) => ({ label: g.key, value: g.ms, text: `${hoursNumber(g.ms)} h` })), { title: t('insight.byClient') }) : none}</section>
      <section class="panel"><h2>${t('insight.byStage')}</h2>
        ${stageRows.length ? barChart(stageRows, { title: t('insight.byStage') }) : none}</section>
      <section class="panel"><h2>${t('insight.byType')}</h2>
        ${byType.length ? html`<div class="table-wrap"><table class="grid compact"><thead><tr><th scope="col">${t('col.type')}</th><th scope="col" class="num">${t('col.commissions')}</th><th scope="col" class="num">${t('col.hours')}</th><th scope="col" class="num">${t('col.rate')}</th></tr></thead>
          <tbody>${byType.map((g) => html`<tr><td>${g.key}</td><td class="num">${g.count}</td><td class="num">${hoursNumber(g.ms)}</td><td class="num rates">${rates(g, lang)}</td></tr>`)}</tbody></table></div>` : none}</section>
      <section class="panel wide"><h2>${t('insight.byCommission')}</h2>
        ${perCommission.length ? html`${barChart(perCommission.map((c) => ({ label: c.title || t('commission.untitled'), value: workedMs(c), text: `${hoursNumber(workedMs(c))} h · ${rate(cents(c.price), workedMs(c), currencyOf(doc, c), lang)}` })), { title: t('insight.byCommission'), max: 12, wide: true })}` : none}</section>
      <section class="panel wide"><h2>${t('insight.outstanding')}</h2>
        ${owed.length ? html`<div class="table-wrap"><table class="grid compact"><thead><tr><th scope="col">${t('col.title')}</th><th scope="col">${t('col.client')}</th><th scope="col" class="num">${t('col.price')}</th><th scope="col" class="num">${t('col.outstanding')}</th></tr></thead>
          <tbody>${owed.slice(0, 50).map((c) => html`<tr><td>${titleLink(c)}</td><td>${c.client || ''}</td>
          <td class="num">${money(Number(c.price) || 0, currencyOf(doc, c), lang)}</td><td class="num">${money(balanceCents(c) / 100, currencyOf(doc, c), lang)}</td></tr>`)}</tbody></table></div>` : html`<p class="muted">${t('insight.nothingOwed')}</p>`}</section>
    </div>`;
}
