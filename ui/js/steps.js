// The names of the changes the history keeps ("move “Dragon portrait” to Line art"), read from
// what each change did to the document.
import { stageName, t } from './i18n.js';

const titleOf = (c) => (c && c.title) || t('commission.untitled');
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

/** What one commission's change was. */
function commissionStep({ before, after }, doc) {
  if (!before) return t('step.add', { title: titleOf(after) });
  if (!after) return t('step.delete', { title: titleOf(before) });
  const title = titleOf(after);
  if (after.done === true && before.done !== true) return t('step.deliver', { title });
  if (before.done === true && after.done !== true) return t('step.reopen', { title });
  if (before.stage !== after.stage) return t('step.move', { title, stage: stageName(doc, after.stage) });
  for (const key of ['sessions', 'payments', 'revisions']) if (!same(before[key], after[key])) return t(`step.${key}`, { title });
  return t('step.edit', { title });
}

/** The name of a step of the history: { parts, doc } as the history found them. */
export function stepLabel({ parts, doc }) {
  const commissions = parts.filter((p) => p.kind === 'commission');
  const members = new Set(parts.filter((p) => p.kind === 'member').map((p) => p.key));
  const madeOrGone = commissions.some((p) => !p.before || !p.after);
  if (members.has('fields')) return t('step.fields');
  if (members.has('stages')) return t('step.stages');
  if (members.has('clients') && commissions.length > 1 && !madeOrGone) return t('step.clients');
  if (commissions.length === 1) return commissionStep(commissions[0], doc);
  if (commissions.length > 1) return t('step.many', { count: commissions.length });
  if (members.has('clients')) return t('step.clients');
  if (members.has('settings')) return t('step.settings');
  return t('step.profile');
}
