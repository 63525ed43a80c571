// What leaves the page as files and what comes in from them: exports, the public queue page,
// invoices and receipts, the backup and the sessions import with its preview.
import { html, today } from '../util.js';
import { assignPublicCodes, clientRecordOf, newCommission, openCommissions, readBackup } from '../model.js';
import { getLang, numericDateTime, stageNames, t } from '../i18n.js';
import { commit, replaceDocument, state } from '../store.js';
import { backupJson, commissionsCsv, download, fileStamp, queuePage, sessionsCsv } from '../exporters.js';
import { issueDocument } from './issuing.js';
import { applyImport, planImport } from '../csvimport.js';
import { reportFile } from '../views/reports.js';
import { $, scheduleRender } from './render.js';
import { confirmDialog, toast } from './dialogs.js';
import { commissionOf, ensureClient } from './editing.js';

export { issueDocument } from './issuing.js';

function exportFile(kind) {
  const stamp = fileStamp();
  const profile = state.app.profiles.find((p) => p.id === state.profileId) || { id: state.profileId, name: state.profileId };
  let name;
  if (kind === 'sessions') download(name = `tarvelle-sessions-${stamp}.csv`, sessionsCsv(state.doc), 'text/csv;charset=utf-8');
  if (kind === 'commissions') download(name = `tarvelle-commissions-${stamp}.csv`, commissionsCsv(state.doc), 'text/csv;charset=utf-8');
  if (kind === 'backup') download(name = `tarvelle-backup-${state.profileId}-${stamp}.json`, backupJson(state.doc, { id: profile.id, name: profile.name }), 'application/json');
  if (kind === 'queue') {
    const share = state.app.share || {};
    // Every client of the queue needs a record to hold its public code; codes are saved before the page is made.
    const touched = [];
    for (const c of openCommissions(state.doc)) {
      if (!String(c.client || '').trim() || clientRecordOf(state.doc, c)) continue;
      const rec = ensureClient(c.client);
      c.clientId = rec.id;
      touched.push(c);
    }
    if (assignPublicCodes(state.doc) || touched.length) commit(...touched);
    const options = { names: share.names === true, deadlines: share.deadlines !== false, theme: share.theme === 'light' ? 'light' : 'dark', lang: share.lang || getLang() };
    download(name = `queue-${stamp}.html`, queuePage(state.doc, options), 'text/html;charset=utf-8');
  }
  toast(t('settings.exported', { file: name }));
}

/** Sessions from a CSV file: a preview of what would happen, and nothing changed until confirmed. */
async function importSessions(input) {
  const file = input.files && input.files[0];
  input.value = '';
  if (!file) return;
  const text = await file.text();
  const names = { stageNames: (id) => stageNames(state.doc, id) };
  const plan = planImport(state.doc, text, names);
  state.sessionsImportError = plan.error ? t(plan.error) : '';
  if (plan.error) { scheduleRender(); return; }
  if (!(await previewImport(plan))) return;
  // Planned again on the document as it is now, so nothing that changed meanwhile is overlapped.
  const final = planImport(state.doc, text, names);
  const touched = applyImport(state.doc, final, ({ title, client }) => {
    const rec = ensureClient(client);
    const c = newCommission(state.doc, { title, client: rec ? rec.name : '', clientId: rec ? rec.id : null, currency: (rec && rec.currency) || state.doc.settings.currency || 'EUR' });
    state.doc.commissions.push(c);
    return c;
  });
  commit(...touched);
  toast(t('csv.done', { count: final.add }));
}

function previewImport(plan) {
  const dialog = $('#confirm');
  const shown = plan.rows.slice(0, 200);
  const what = (r) => {
    if (r.status === 'add') return t('csv.status.add', { title: r.target.title || t('commission.untitled') });
    if (r.status === 'error') return t(r.error);
    return t(`csv.status.${r.status}`);
  };
  const when = (ms) => (Number.isFinite(ms) ? numericDateTime(ms) : '');
  const skipped = plan.rows.length - plan.add;
  dialog.innerHTML = html`<form method="dialog" class="confirm-box"><h2>${t('csv.previewTitle')}</h2>
    <p id="import-summary">${t('csv.summary', { count: plan.add })} ${plan.created.length ? t('csv.toNew', { count: plan.created.length, sessions: plan.toNew }) : ''} ${skipped ? t('csv.skipped', { count: skipped }) : ''}</p>
    <div class="table-wrap"><table class="grid compact"><thead><tr><th scope="col" class="num">${t('csv.line')}</th><th scope="col">${t('col.title')}</th><th scope="col">${t('col.client')}</th>
      <th scope="col">${t('col.start')}</th><th scope="col">${t('col.end')}</th><th scope="col">${t('csv.what')}</th></tr></thead>
      <tbody>${shown.map((r) => html`<tr class="import-${r.status}" data-line="${r.line}"><td class="num">${r.line}</td><td>${r.title}</td><td>${r.client}</td>
        <td>${when(r.start)}</td><td>${when(r.end)}</td><td>${what(r)}</td></tr>`)}</tbody></table></div>
    ${plan.rows.length > shown.length ? html`<p class="muted">${t('csv.more', { count: plan.rows.length - shown.length })}</p>` : ''}
    <div class="button-row end"><button value="cancel" class="btn ghost" autofocus>${t('confirm.cancel')}</button>
      <button value="ok" class="btn primary" id="confirm-ok" ${plan.add ? '' : 'disabled'}>${t('csv.confirm', { count: plan.add })}</button></div></form>`.text;
  dialog.classList.add('import-preview');
  dialog.showModal();
  // Answered by this opening's own form or by Esc: a close event can still be on its way from
  // the dialog's previous opening, so it is not what decides.
  const form = dialog.querySelector('form');
  return new Promise((resolve) => {
    const done = (ok) => {
      dialog.removeEventListener('cancel', cancelled);
      dialog.classList.remove('import-preview');
      resolve(ok);
    };
    const cancelled = () => done(false);
    form.addEventListener('submit', (event) => done(event.submitter?.value === 'ok'), { once: true });
    dialog.addEventListener('cancel', cancelled);
  });
}

async function importFile(input) {
  const file = input.files && input.files[0];
  input.value = '';
  if (!file) return;
  const text = await file.text();
  const result = readBackup(text);
  if (result.error) {
    state.importError = t(result.error, { detail: result.detail || '' });
    scheduleRender();
    return;
  }
  state.importError = '';
  const profile = state.app.profiles.find((p) => p.id === state.profileId);
  if (!(await confirmDialog(t('import.confirm', { name: profile?.name || state.profileId, count: result.doc.commissions.length })))) return;
  replaceDocument(result.doc);
  toast(t('import.done'));
}

export const transferActions = {
  'export-sessions': () => exportFile('sessions'),
  'export-commissions': () => exportFile('commissions'),
  'export-backup': () => exportFile('backup'),
  'export-queue': () => exportFile('queue'),
  issue: (el) => {
    const c = commissionOf(el);
    if (c) issueDocument(el.dataset.kind, { commission: c });
  },
  'export-report': () => {
    const file = reportFile(today());
    if (!file) return;
    download(file.name, file.text, 'text/csv;charset=utf-8');
    toast(t('settings.exported', { file: file.name }));
  },
};

/** The file inputs (data-action-change): a backup to restore, or sessions to import. */
export const fileInputs = {
  import: importFile,
  'import-sessions': importSessions,
};
