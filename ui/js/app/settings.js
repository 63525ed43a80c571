// The settings view: the application's settings (`settings[name]`), the profile's
// (`docSettings[name]`), invoicing, custom fields, stages, profiles, theme and About.
import { uid } from '../util.js';
import { parseDecimal } from '../money.js';
import { assignPublicCodes, readCurrency, readPublicName, stageOf } from '../model.js';
import { getLang, numberProblem, setDateOrder, setLang, stageName, t } from '../i18n.js';
import { commit, deleteProfile, renameProfile, saveApp, state, switchProfile } from '../store.js';
import { post } from '../bridge.js';
import { presenceSwitched, publishPresence } from '../presence.js';
import { PRESETS, applyTheme, completeTheme, themeMessage } from '../theme.js';
import { invoicingRecord } from '../invoices.js';
import { changeField, removeField } from '../fields.js';
import { offerUndo } from '../undo.js';
import { applyUpdate, askAutostart, noteDeletedProfile } from './host.js';
import { $, renderChrome, scheduleRender } from './render.js';
import { confirmDialog, showShortcuts, toast } from './dialogs.js';
import { acceptField, refuseField } from './editing.js';

/** The application's settings (app.json, and autostart kept by the host), by data-setting. */
export const settings = {
  lang: (el) => {
    state.app.lang = el.value === 'en' ? 'en' : 'es';
    setLang(state.app.lang);
    saveApp();
    renderChrome();
    publishPresence();
  },
  'date-order': (el) => {
    state.app.dateOrder = ['dmy', 'mdy', 'ymd'].includes(el.value) ? el.value : 'auto';
    setDateOrder(state.app.dateOrder);
    saveApp();
    renderChrome();
  },
  tray: (el) => {
    state.app.tray = el.checked;
    saveApp();
  },
  autostart: (el) => askAutostart(el.checked),
  'presence-on': (el) => {
    state.app.presence = { ...(state.app.presence || {}), on: el.checked };
    saveApp();
    presenceSwitched();
  },
  'presence-client': (el) => {
    state.app.presence = { ...(state.app.presence || {}), showClient: el.checked };
    saveApp();
    publishPresence();
  },
};

/** The profile's own settings, by data-doc-setting: '' when taken, else why it was refused. */
export const docSettings = {
  currency: (s, value) => {
    const read = readCurrency(value);
    if (read.error) return t(read.error, read.vars);
    s.currency = read.value;
    return '';
  },
  // Empty, combined totals are given in the profile's currency.
  homeCurrency: (s, value) => {
    if (!value.trim()) { delete s.homeCurrency; return ''; }
    const read = readCurrency(value);
    if (read.error) return t(read.error, read.vars);
    s.homeCurrency = read.value;
    return '';
  },
  slots: (s, value) => {
    const n = Number(value);
    if (!Number.isInteger(n) || n < 1 || n > 999) return t('settings.slotsInvalid');
    s.slots = n;
    return '';
  },
  publicName: (s, value) => {
    const read = readPublicName(value);
    if (read.error) return t(read.error);
    s.publicName = read.value;
    return '';
  },
  hoursPerDay: (s, value) => {
    const read = parseDecimal(value, getLang(), { max: 24, decimals: 2 });
    if (read.error) return numberProblem('hours', read);
    if (!(read.value > 0)) return t('settings.hoursInvalid');
    s.hoursPerDay = read.value;
    return '';
  },
};

const INVOICING_TEXTS = ['name', 'contact', 'note', 'prefix', 'taxId'];

function changeInvoicing(el, name) {
  const rec = invoicingRecord(state.doc);
  state.invoicingError = '';
  if (name === 'next' || name === 'receiptNext') {
    const text = el.value.trim();
    if (!/^\d{1,9}$/.test(text) || Number(text) < 1) {
      state.invoicingError = 'doc.badNumber';
      scheduleRender();
      return;
    }
    rec[name] = Number(text);
  } else if (name === 'dueDays') {
    const text = el.value.trim();
    if (!/^\d{1,3}$/.test(text) || Number(text) > 365) {
      state.invoicingError = 'doc.badDays';
      scheduleRender();
      return;
    }
    rec.dueDays = Number(text);
  } else if (INVOICING_TEXTS.includes(name)) {
    rec[name] = name === 'contact' || name === 'note' ? el.value : el.value.trim();
  }
  commit();
}

function customColours() {
  const get = (k) => $(`input[data-theme="${k}"]`).value;
  return { color: get('color'), accent: get('accent'), accent2: get('accent2') };
}

function sendTheme(theme) {
  state.app.theme = theme;
  applyTheme(theme);
  saveApp();
  post(themeMessage(theme));
  scheduleRender();
}

/** A custom colour being picked: shown at once, kept when the picker is left. */
export function themeTyped() {
  applyTheme(completeTheme(customColours()));
}

/** What a change in the settings view does, by the data- name of the element that changed. */
export const settingsChanges = {
  invoicing: changeInvoicing,
  fieldDef: (el, name) => {
    state.fieldsError = changeField(state.doc, el.dataset.def, name, el.value);
    if (state.fieldsError) scheduleRender();
    else commit();
  },
  setting: (el, name) => {
    if (Object.hasOwn(settings, name)) settings[name](el);
    scheduleRender();
  },
  theme: () => {
    sendTheme({ ...completeTheme(customColours()), preset: '' });
    scheduleRender();
  },
  docSetting: (el, name) => {
    const problem = Object.hasOwn(docSettings, name) ? docSettings[name](state.doc.settings, el.value) : '';
    if (problem) { refuseField(el, problem); return; }
    acceptField(el);
    commit();
  },
  workday: (el, day) => {
    const days = new Set((state.doc.settings.workdays || []).map(Number));
    if (el.checked) days.add(Number(day)); else days.delete(Number(day));
    state.doc.settings.workdays = [...days].sort();
    commit();
  },
  share: (el, name) => {
    state.app.share = { ...(state.app.share || {}), [name]: el.type === 'checkbox' ? el.checked : el.value };
    saveApp();
  },
  docFlag: (el, name) => {
    state.doc.settings[name] = el.checked;
    commit();
  },
  profileName: (el, id) => {
    renameProfile(id, el.value);
    renderChrome();
    scheduleRender();
  },
  stageName: (el, id) => {
    const stage = state.doc.stages.find((s) => s && String(s.id) === id);
    if (!stage) return;
    if (el.value.trim()) stage.name = el.value.trim(); else delete stage.name;
    commit();
    publishPresence();
  },
};

export const settingsActions = {
  preset: (el) => sendTheme({ ...PRESETS[el.dataset.preset], preset: el.dataset.preset }),
  'apply-update': () => applyUpdate(),
  dismiss: () => { state.notice = null; scheduleRender(); },
  'profile-switch': (el) => switchProfile(el.dataset.profile),
  'profile-delete': async (el) => {
    const p = state.app.profiles.find((x) => x.id === el.dataset.profile);
    if (!p) return;
    if (state.app.profiles.length < 2) { toast(t('settings.lastProfile')); return; }
    if (!(await confirmDialog(t('settings.deleteProfileConfirm', { name: p.name }), t('settings.delete')))) return;
    noteDeletedProfile(p.id, p.name);
    deleteProfile(p.id);
  },
  'stage-add': () => {
    const stages = state.doc.stages;
    stages.splice(Math.max(0, stages.length - 1), 0, { id: uid('s'), name: t('stage.new') });
    commit();
  },
  'stage-move': (el) => {
    const stages = state.doc.stages;
    const i = stages.findIndex((s) => s && String(s.id) === el.dataset.stage);
    const j = i + Number(el.dataset.step);
    if (i < 0 || j < 0 || j >= stages.length) return;
    [stages[i], stages[j]] = [stages[j], stages[i]];
    commit();
  },
  'stage-remove': (el) => {
    const stages = state.doc.stages;
    const i = stages.findIndex((s) => s && String(s.id) === el.dataset.stage);
    if (i < 0 || stages.length < 3 || state.doc.commissions.some((c) => c && stageOf(state.doc, c) === el.dataset.stage)) return;
    const name = stageName(state.doc, stages[i].id);
    stages.splice(i, 1);
    commit();
    offerUndo(t('undo.stage', { name }));
  },
  'field-remove': async (el) => {
    const uses = Number(el.dataset.uses) || 0;
    const name = el.getAttribute('aria-label');
    if (uses && !(await confirmDialog(t('fields.removeConfirm', { count: uses }), name))) return;
    const def = (Array.isArray(state.doc.fields) ? state.doc.fields : []).find((f) => f && f.id === el.dataset.def);
    commit(...removeField(state.doc, el.dataset.def));
    if (def) offerUndo(t('undo.field', { name: String(def.name || '') }));
  },
  'new-codes': async () => {
    if (!(await confirmDialog(t('settings.newCodesConfirm'), t('settings.newCodes')))) return;
    assignPublicCodes(state.doc, { fresh: true });
    commit();
    toast(t('settings.newCodesDone'));
  },
  'open-data': () => post({ type: 'openData' }),
  help: () => post({ type: 'openUrl', url: `${state.host.api}/help?lang=${getLang()}` }),
  shortcuts: () => showShortcuts(),
};
