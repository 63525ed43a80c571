// The clients view: a client's record edited (a new name carried to their commissions), chosen and removed.
import { clientByName, clientList, readCurrency } from '../model.js';
import { t } from '../i18n.js';
import { commit, commitQuiet, state } from '../store.js';
import { offerUndo } from '../undo.js';
import { scheduleRender } from './render.js';
import { confirmDialog, toast } from './dialogs.js';
import { acceptField, refuseField } from './editing.js';

const recordOf = (id) => clientList(state.doc).find((x) => x.id === id);

/** A client's contact or notes saved as typed; the name and currency wait until the field is left. */
export function clientTyped(el) {
  const rec = recordOf(el.dataset.client);
  if (rec && el.dataset.clientField !== 'currency') {
    rec[el.dataset.clientField] = el.value;
    commitQuiet();
  }
}

export function clientChanged(el, field) {
  const rec = recordOf(el.dataset.client);
  if (!rec) return;
  const value = el.value.trim();
  const touched = [];
  if (field === 'name') {
    if (!value || clientByName(state.doc, value, rec)) {
      if (value) toast(t('clients.exists'));
      scheduleRender();
      return;
    }
    for (const c of state.doc.commissions) {
      if (c && (c.clientId === rec.id || c.client === rec.name)) { c.client = value; c.clientId = rec.id; touched.push(c); }
    }
    rec.name = value;
  } else if (field === 'currency') {
    // Empty, the client takes the profile's currency.
    const read = value ? readCurrency(value) : { value: '' };
    if (read.error) { refuseField(el, t(read.error, read.vars)); return; }
    acceptField(el);
    rec.currency = read.value;
  } else {
    rec[field] = field === 'notes' ? el.value : value;
  }
  commit(...touched);
}

export const clientActions = {
  client: (el) => { state.client = el.dataset.client; state.docError = ''; scheduleRender(); },
  'client-delete': async (el) => {
    const rec = recordOf(el.dataset.client);
    if (!rec || !(await confirmDialog(t('clients.deleteConfirm', { name: rec.name }), t('clients.delete')))) return;
    const clients = state.doc.clients;
    const at = clients.indexOf(rec);
    clients.splice(at, 1);
    const touched = [];
    for (const c of state.doc.commissions) if (c && c.clientId === rec.id) { c.clientId = null; touched.push(c); }
    state.client = null;
    commit(...touched);
    offerUndo(t('undo.client', { name: rec.name }));
  },
};
