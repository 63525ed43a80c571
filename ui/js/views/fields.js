// Custom fields where the user meets them: in the commission dialog, and their definitions in
// the settings.
import { html } from '../util.js';
import { getLang, t } from '../i18n.js';
import { FIELD_KINDS, fieldsOf, shownValue, usesOf, valueOf } from '../fields.js';
import { hasHost } from '../bridge.js';
import { state } from '../store.js';
import { ICON, checkedField } from './parts.js';
import { raw } from '../util.js';

/** The dialog's inputs for the profile's custom fields. */
export function customFieldInputs(c) {
  const lang = getLang();
  return html`${fieldsOf(state.doc).map((def) => {
    const value = valueOf(c, def.id);
    const field = `x:${def.id}`;
    const attrs = html`data-field="${field}" data-c="${c.id}"`.text;
    let input;
    if (def.kind === 'choice') {
      input = html`<select ${raw(attrs)}><option value="">—</option>${def.options.map((o) => html`<option value="${o}" ${o === value ? 'selected' : ''}>${o}</option>`)}</select>`;
    } else if (def.kind === 'text') {
      input = html`<input type="text" ${raw(attrs)} value="${value}" maxlength="500">`;
    } else {
      input = checkedField({ key: `${c.id}|${field}`, id: `err-${field}`, shown: shownValue(def, value, lang), attrs, inputmode: def.kind === 'number' ? 'decimal' : 'url' });
    }
    const link = def.kind === 'link' && value ? html`<span class="custom-link">${hasHost ? '' : html`<a href="${value}" target="_blank" rel="noopener noreferrer">${t('detail.openLink')}</a>`}
      <button type="button" class="btn small" data-action="copy" data-text="${value}">${t('detail.copyLink')}</button></span>` : '';
    return html`<label class="custom-field" data-custom="${def.id}">${def.name}${input}${link}</label>`;
  })}`;
}

/** The settings of the custom fields: the list, and a form to add one. */
export function fieldsPanel() {
  const defs = fieldsOf(state.doc);
  const kind = (k) => t(`fields.kind.${k}`);
  return html`<section class="panel" aria-labelledby="s-fields"><h2 id="s-fields">${t('fields.title')}</h2>
      <p class="muted small">${t('fields.hint')}</p>
      ${defs.length ? html`<ul class="plain field-defs">${defs.map((f) => html`<li data-def="${f.id}">
        <label class="sr-only" for="fname-${f.id}">${t('fields.name')}</label>
        <input id="fname-${f.id}" type="text" value="${f.name}" data-field-def="name" data-def="${f.id}" maxlength="60">
        <span class="badge muted">${kind(f.kind)}</span>
        ${f.kind === 'choice' ? html`<label class="sr-only" for="fopts-${f.id}">${t('fields.options')}</label>
          <input id="fopts-${f.id}" type="text" value="${f.options.join(', ')}" data-field-def="options" data-def="${f.id}" title="${t('fields.options')}">` : ''}
        <button type="button" class="icon-btn" data-action="field-remove" data-def="${f.id}" aria-label="${t('fields.remove', { name: f.name })}" title="${t('fields.remove', { name: f.name })}"
          data-uses="${usesOf(state.doc, f.id)}">${raw(ICON.trash)}</button></li>`)}</ul>` : ''}
      <form class="inline-form" data-form="field-add" novalidate>
        <label>${t('fields.name')}<input name="name" type="text" maxlength="60" required></label>
        <label>${t('fields.kind')}<select name="kind">${FIELD_KINDS.map((k) => html`<option value="${k}">${kind(k)}</option>`)}</select></label>
        <label>${t('fields.options')}<input name="options" type="text" placeholder="${t('fields.optionsHint')}"></label>
        <button type="submit" class="btn">${raw(ICON.plus)} ${t('fields.add')}</button>
      </form>
      <p class="error" role="alert" id="fields-error">${state.fieldsError ? t(state.fieldsError) : ''}</p>
    </section>`;
}
