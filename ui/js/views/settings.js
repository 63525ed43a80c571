// Settings: language, window, theme, presence, profiles, stages, queue, data and updates.
import { escapeHtml, html, raw } from '../util.js';
import { commissions, stageOf } from '../model.js';
import { dateOrderChoice, dayName, getLang, numericDate, setDateOrder, stageName, t } from '../i18n.js';
import { decimalText } from '../money.js';
import { hasHost } from '../bridge.js';
import { state } from '../store.js';
import { PRESETS, currentTheme } from '../theme.js';
import { ICON, checkedField } from './parts.js';
import { invoicingPanel } from './invoicing.js';
import { ratesPanel } from './rates.js';
import { fieldsPanel } from './fields.js';
import { awaySettingsPanel } from '../away.js';
import { autostartShown, updateCheckText } from '../app/host.js';

const check = (on) => (on ? 'checked' : '');

export function updateBox() {
  const u = state.update;
  if (state.host.selfUpdate === false) return html`<p class="muted">${t('update.packaged')}</p>`;
  if (state.host.updatesSetUp === false) return html`<p class="muted" id="update-state">${t('update.notSetUp')}</p>`;
  if (!u) {
    // Known only from a host that tells how its checks went; "latest known" only after a check that worked.
    const checked = updateCheckText();
    if (!checked) return html`<p class="muted">${t('update.none')}</p>`;
    return html`<p class="${state.updateCheck.lastFailed !== null ? 'error' : 'muted'}" id="update-state">${checked}</p>`;
  }
  if (u.status === 'installing') return html`<p role="status">${t('update.installing', { version: u.version })}</p>`;
  if (u.status === 'failed') return html`<p class="error" role="alert">${t('update.failed')}</p><button type="button" class="btn primary" data-action="apply-update">${t('update.retry')}</button>`;
  return html`<p>${t('update.offered', { version: u.version })}</p><button type="button" class="btn primary" data-action="apply-update">${t('update.install')}</button>`;
}

export function renderSettings() {
  const app = state.app;
  const theme = currentTheme(app);
  const presence = app.presence || {};
  const s = state.doc.settings;
  const workdays = Array.isArray(s.workdays) ? s.workdays.map(Number) : [];
  const stages = state.doc.stages.filter((x) => x && x.id);
  const used = new Set(commissions(state.doc).map((c) => stageOf(state.doc, c)));
  const share = app.share || {};
  // Without a public name of its own, the queue page shows the name on the invoices.
  const billingName = state.doc.invoicing && typeof state.doc.invoicing.name === 'string' ? state.doc.invoicing.name.trim() : '';
  return html`<h1>${t('settings.title')}</h1>
  <div class="settings-grid">
    <section class="panel" aria-labelledby="s-general"><h2 id="s-general">${t('settings.general')}</h2>
      <fieldset class="radios"><legend>${t('settings.language')}</legend>
        <label><input type="radio" name="lang" value="es" data-setting="lang" ${check(app.lang === 'es')}> Español</label>
        <label><input type="radio" name="lang" value="en" data-setting="lang" ${check(app.lang === 'en')}> English</label>
      </fieldset>
      <span class="field-line"><label for="date-order">${t('settings.dateOrder')}</label> <select id="date-order" data-setting="date-order">
        ${[['auto', t('settings.dateAuto', { example: autoExample() })], ['dmy', t('settings.dateDmy')], ['mdy', t('settings.dateMdy')], ['ymd', t('settings.dateYmd')]].map(([v, label]) =>
          html`<option value="${v}" ${dateOrderChoice() === v ? 'selected' : ''}>${label}</option>`)}</select></span>
      <label class="check"><input type="checkbox" data-setting="tray" ${check(app.tray !== false)}> ${t('settings.tray')}</label>
      <label class="check"><input type="checkbox" data-setting="autostart" ${check(autostartShown())} ${state.autostart.error ? 'aria-invalid="true" aria-describedby="autostart-error"' : ''}> ${t('settings.autostart')}</label>
      ${state.autostart.error ? html`<p class="error" role="alert" id="autostart-error">${t('settings.autostartFailed', { error: state.autostart.error })}</p>` : ''}
      ${hasHost ? html`<div class="button-row">${state.tray === false ? html`<p class="muted small" id="quit-hint">${t('settings.quitHint')}</p>` : ''}
        <button type="button" class="btn" data-action="quit" id="settings-quit">${t('app.quit')}</button></div>` : ''}
    </section>

    ${awaySettingsPanel()}

    <section class="panel" aria-labelledby="s-theme"><h2 id="s-theme">${t('settings.theme')}</h2>
      <div class="presets" role="radiogroup" aria-label="${t('settings.theme')}">
        ${Object.entries(PRESETS).map(([name, p]) => html`<button type="button" role="radio" aria-checked="${theme.preset === name ? 'true' : 'false'}" class="preset ${theme.preset === name ? 'active' : ''}"
          data-action="preset" data-preset="${name}" title="${t(`theme.${name}`)}"><span class="swatch" data-bg="${p.color}" data-fg="${p.accent}" data-fg2="${p.accent2}"></span><span>${t(`theme.${name}`)}</span></button>`)}
      </div>
      <fieldset class="colours"><legend>${t('settings.custom')}</legend>
        <label>${t('settings.background')}<input type="color" data-theme="color" value="${full(theme.color)}"></label>
        <label>${t('settings.accent')}<input type="color" data-theme="accent" value="${full(theme.accent)}"></label>
        <label>${t('settings.accent2')}<input type="color" data-theme="accent2" value="${full(theme.accent2)}"></label>
      </fieldset>
    </section>

    <section class="panel" aria-labelledby="s-presence"><h2 id="s-presence">${t('settings.presence')}</h2>
      <label class="check"><input type="checkbox" data-setting="presence-on" ${check(presence.on !== false)}> ${t('settings.presenceOn')}</label>
      <label class="check"><input type="checkbox" data-setting="presence-client" ${check(presence.showClient === true)} ${presence.on === false ? 'disabled' : ''}> ${t('settings.presenceClient')}</label>
      <p class="muted small">${t('settings.presenceHint')}</p>
    </section>

    <section class="panel" aria-labelledby="s-profiles"><h2 id="s-profiles">${t('settings.profiles')}</h2>
      <ul class="plain profiles">${app.profiles.map((p) => html`<li>
        <label class="sr-only" for="pname-${p.id}">${t('settings.rename')}</label>
        <input id="pname-${p.id}" type="text" value="${p.name}" data-profile-name="${p.id}" maxlength="60">
        ${p.id === state.profileId ? html`<span class="badge">${t('settings.profileActive')}</span>` : html`<button type="button" class="btn small" data-action="profile-switch" data-profile="${p.id}">${t('settings.switch')}</button>`}
        <button type="button" class="btn small danger" data-action="profile-delete" data-profile="${p.id}" ${app.profiles.length < 2 ? 'disabled' : ''}>${t('settings.delete')}</button></li>`)}</ul>
      <form class="inline-form" data-form="profile-add"><label class="sr-only" for="profile-new">${t('settings.newProfile')}</label>
        <input id="profile-new" name="name" type="text" required maxlength="60" placeholder="${t('settings.newProfile')}">
        <button type="submit" class="btn">${t('settings.createProfile')}</button></form>
    </section>

    <section class="panel" aria-labelledby="s-stages"><h2 id="s-stages">${t('settings.stages')}</h2>
      <p class="muted small">${t('settings.stagesHint')}</p>
      <ol class="stages">${stages.map((st, i) => html`<li>
        <label class="sr-only" for="stage-${i}">${t('settings.stageName', { n: i + 1 })}</label>
        <input id="stage-${i}" type="text" value="${stageName(state.doc, st.id)}" data-stage-name="${st.id}" maxlength="40">
        <button type="button" class="icon-btn" data-action="stage-move" data-stage="${st.id}" data-step="-1" ${i === 0 ? 'disabled' : ''} aria-label="${t('settings.stageUp')}" title="${t('settings.stageUp')}">${raw(ICON.up)}</button>
        <button type="button" class="icon-btn" data-action="stage-move" data-stage="${st.id}" data-step="1" ${i === stages.length - 1 ? 'disabled' : ''} aria-label="${t('settings.stageDown')}" title="${t('settings.stageDown')}">${raw(ICON.down)}</button>
        <button type="button" class="icon-btn" data-action="stage-remove" data-stage="${st.id}" ${used.has(String(st.id)) || stages.length < 3 ? 'disabled' : ''} aria-label="${t('settings.stageRemove')}" title="${used.has(String(st.id)) ? t('settings.stageInUse') : t('settings.stageRemove')}">${raw(ICON.trash)}</button></li>`)}</ol>
      <button type="button" class="btn small" data-action="stage-add">${raw(ICON.plus)} ${t('settings.addStage')}</button>
    </section>

    <section class="panel" aria-labelledby="s-queue"><h2 id="s-queue">${t('settings.queue')}</h2>
      <div class="form-grid">
        <label>${t('settings.slots')}${checkedField({ key: 'settings|slots', id: 'err-slots', shown: String(s.slots), inputmode: 'numeric', attrs: 'data-doc-setting="slots"' })}</label>
        <label>${t('settings.hoursPerDay')}${checkedField({ key: 'settings|hoursPerDay', id: 'err-hoursPerDay', shown: decimalText(s.hoursPerDay, getLang()), attrs: 'data-doc-setting="hoursPerDay"' })}</label>
        <label>${t('settings.currency')}${checkedField({ key: 'settings|currency', id: 'err-currency', shown: s.currency, inputmode: 'text', attrs: 'data-doc-setting="currency" maxlength="3"' })}</label>
      </div>
      <fieldset class="days"><legend>${t('settings.workdays')}</legend>
        ${[1, 2, 3, 4, 5, 6, 0].map((d) => html`<label><input type="checkbox" data-workday="${d}" ${check(workdays.includes(d))}> ${dayName(d)}</label>`)}
      </fieldset>
    </section>

    ${ratesPanel()}
    ${invoicingPanel()}

    ${fieldsPanel()}

    <section class="panel" aria-labelledby="s-data"><h2 id="s-data">${t('settings.data')}</h2>
      <div class="button-row">
        <button type="button" class="btn" data-action="export-sessions">${t('settings.exportSessions')}</button>
        <button type="button" class="btn" data-action="export-commissions">${t('settings.exportCommissions')}</button>
        <button type="button" class="btn" data-action="export-backup">${t('settings.backup')}</button>
        <label class="btn file-btn">${t('settings.import')}<input type="file" accept=".json,application/json" data-action-change="import" class="sr-only"></label>
        <label class="btn file-btn">${t('csv.import')}<input type="file" accept=".csv,text/csv,text/plain" data-action-change="import-sessions" class="sr-only"></label>
      </div>
      <p class="error" role="alert" id="import-error">${state.importError || ''}</p>
      <p class="error" role="alert" id="sessions-import-error">${state.sessionsImportError || ''}</p>
      <h3>${t('settings.queueTitle')}</h3>
      <label class="field-line">${t('settings.publicName')} ${checkedField({ key: 'settings|publicName', id: 'err-publicName', shown: s.publicName || '', inputmode: 'text', attrs: `data-doc-setting="publicName" placeholder="${escapeHtml(billingName ? t('settings.publicNameSame', { name: billingName }) : t('settings.publicNameHint'))}"` })}</label>
      <label class="check"><input type="checkbox" data-doc-flag="openForCommissions" ${check(s.openForCommissions !== false)}> ${t('settings.openForCommissions')}</label>
      <label class="check"><input type="checkbox" data-share="names" ${check(share.names === true)}> ${t('settings.queueNames')}</label>
      <label class="check"><input type="checkbox" data-share="deadlines" ${check(share.deadlines !== false)}> ${t('settings.queueDeadlines')}</label>
      <div class="button-row">
        <span class="field-line"><label for="share-theme">${t('settings.queueTheme')}</label> <select id="share-theme" data-share="theme">${[['dark', t('settings.queueDark')], ['light', t('settings.queueLight')]].map(([v, label]) =>
          html`<option value="${v}" ${(share.theme === 'light' ? 'light' : 'dark') === v ? 'selected' : ''}>${label}</option>`)}</select></span>
        <span class="field-line"><label for="share-lang">${t('settings.queueLang')}</label> <select id="share-lang" data-share="lang">${[['es', 'Español'], ['en', 'English']].map(([v, label]) =>
          html`<option value="${v}" ${(share.lang || getLang()) === v ? 'selected' : ''}>${label}</option>`)}</select></span>
      </div>
      <p class="muted small">${t('settings.codesHint')} <button type="button" class="btn small" data-action="new-codes">${t('settings.newCodes')}</button></p>
      <div class="button-row">
        <button type="button" class="btn" data-action="export-queue">${t('settings.queuePage')}</button>
        ${hasHost ? html`<button type="button" class="btn" data-action="open-data">${t('settings.openData')}</button>` : ''}
      </div>
    </section>

    <section class="panel" aria-labelledby="s-about"><h2 id="s-about">${t('settings.about')}</h2>
      <p>${t('settings.version', { version: state.host.version || '—' })}</p>
      <div id="update-box">${updateBox()}</div>
      <div class="button-row">
        ${state.host.api ? html`<button type="button" class="btn" data-action="help">${t('settings.help')}</button>` : ''}
        <button type="button" class="btn" data-action="shortcuts">${t('settings.shortcuts')}</button>
      </div>
    </section>
  </div>`;
}

/** The date 20 December 2026 as the system's own order writes it, to show what "automatic" means. */
function autoExample() {
  const choice = dateOrderChoice();
  setDateOrder('auto');
  const text = numericDate('2026-12-20');
  setDateOrder(choice);
  return text;
}

function full(hex) {
  const h = hex.trim();
  return h.length === 4 ? `#${h[1]}${h[1]}${h[2]}${h[2]}${h[3]}${h[3]}`.toLowerCase() : h.toLowerCase();
}
