// Saving an invoice or receipt: a number already issued gives back its own document; changed
// amounts are replaced only when the user agrees, by a rectifying document and a new one.
import { today } from '../util.js';
import { clientList, paymentsOf } from '../model.js';
import { mediumDate, t } from '../i18n.js';
import { commit, state } from '../store.js';
import { download } from '../exporters.js';
import { clientCommissions, fileNameFor, issueNew, planIssue, replaceIssued, scopeOf, snapshotOf } from '../invoices.js';
import { documentPage } from '../invoicepage.js';
import { confirmDialog, toast } from './dialogs.js';

const save = (entry) => {
  const name = fileNameFor(entry.rectifies ? `${entry.kind}-rectifying` : entry.kind, entry.number);
  download(name, documentPage(entry), 'text/html;charset=utf-8');
  return name;
};

/**
 * Saves an invoice or receipt of one commission, or of a client over a period, through the
 * download path; a number newly given is kept in the document with what it names. Resolves
 * to '' or the reason key.
 */
export async function issueDocument(kind, { commission, client, from = '', to = '' }) {
  if (kind !== 'invoice' && kind !== 'receipt') return 'doc.nothing';
  const items = commission ? [commission] : clientCommissions(state.doc, client, from, to, kind);
  if (!items.length) return 'doc.nothing';
  if (kind === 'receipt' && !items.some((c) => paymentsOf(c).length)) {
    toast(t('doc.noPayments'));
    return 'doc.noPayments';
  }
  const who = client || clientList(state.doc).find((x) => (commission.clientId && x.id === commission.clientId) || x.name === commission.client)
    || { name: commission.client || '', contact: '' };
  const scope = scopeOf({ commission, client: who.name, from, to });
  const fresh = snapshotOf(state.doc, { kind, items, client: who, from, to }, today());
  const plan = planIssue(state.doc, kind, scope, fresh);
  if (plan.action === 'same') {
    // Issued before documents were kept: it is kept from now on as it is.
    if (plan.adopt) {
      plan.entry.snapshot = fresh;
      commit();
    }
    toast(t('settings.exported', { file: save(plan.entry) }));
    return '';
  }
  if (plan.action === 'changed') {
    const old = plan.entry;
    const text = t(`doc.changed.${kind}`, { number: old.number, date: mediumDate(old.date) });
    if (!(await confirmDialog(text, t('doc.replace')))) {
      toast(t('doc.keptAsIssued', { number: old.number }));
      return '';
    }
    const { credit: rectifying, fresh: next } = replaceIssued(state.doc, old, fresh, today());
    commit();
    const names = [save(rectifying), save(next)];
    toast(t('settings.exported', { file: names.join(', ') }));
    return '';
  }
  const entry = issueNew(state.doc, kind, scope, fresh, today());
  commit();
  toast(t('settings.exported', { file: save(entry) }));
  return '';
}
