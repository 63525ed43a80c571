// What the search box leaves out, said on each view it filters: "Showing 1 of 12 — matching “Pet”",
// with a button that clears it.
import { html, raw } from '../util.js';
import { t } from '../i18n.js';
import { state } from '../store.js';
import { ICON } from './parts.js';

/** The search as typed, or '' when there is none. */
export function searchText() {
  return String(state.filters.search || '').trim();
}

/** The note of an active search: what the view shows against what it would show without it; '' without a search. */
export function searchNote(count, total) {
  const search = searchText();
  if (!search) return '';
  return html`<div class="banner info search-note" id="search-note" role="status"><span>${t('search.showing', { count, total, search })}</span>
    <button type="button" class="icon-btn" data-action="clear-search" aria-label="${t('search.clear')}" title="${t('search.clear')} (Esc)">${raw(ICON.close)}</button></div>`;
}
