// How the money figures of ledger.js are named, written and explained: every view that shows
// one of them goes through these, so a figure reads the same everywhere.
import { html } from '../util.js';
import { money } from '../money.js';
import { getLang, t } from '../i18n.js';
import '../moneytexts.js';

/** A rate in cents per hour ("€16.00/h"), or "—" when there is nothing to divide. */
export function rateText(cents, currency, lang = getLang()) {
  return cents === null || cents === undefined ? t('fig.none') : t('fig.perHour', { amount: money(cents / 100, currency, lang) });
}

/**
 * One figure of per-currency totals side by side ("€940.00 · US$245.00"); the currencies
 * where it is 0 are left out, and nothing at all reads as 0 in `currency`.
 */
export function amountsText(totals, field, currency, lang = getLang()) {
  const list = [...totals.values()].filter((x) => x[field] > 0);
  return list.length ? list.map((x) => money(x[field] / 100, x.currency, lang)).join(' · ') : money(0, currency, lang);
}

/** The rates of per-currency totals side by side, or "—" when none can be worked out. */
export function ratesText(totals, lang = getLang()) {
  const list = [...totals.values()].filter((x) => x.rate !== null);
  return list.length ? list.map((x) => rateText(x.rate, x.currency, lang)).join(' · ') : t('fig.none');
}

/** The short panel that says how each figure is counted. */
export function figuresHelp() {
  const item = (name) => html`<dt>${t(`fig.${name}`)}</dt><dd>${t(`help.${name}`)}</dd>`;
  return html`<details class="panel figures-help" data-testid="figures-help"><summary>${t('help.title')}</summary>
    <dl>${['paid', 'earned', 'outstanding', 'rate'].map(item)}</dl>
    <p class="muted small">${t('help.currencies')}</p></details>`;
}
