// Brings a part of the page to new markup by changing only what differs: elements that stay
// keep their focus, scroll place, caret and what the user is typing, and the engine lays out
// again only the parts that changed. Children with an id, a data-vid or a data-drop are matched
// by it, so a list that gains or loses an item moves the others instead of rewriting them.

const keyOf = (n) => (n.nodeType === 1 ? n.id || n.getAttribute('data-vid') || n.getAttribute('data-drop') || '' : '');

/** A node that may be brought to `next` in place. */
function compatible(a, b) {
  if (a.nodeType !== b.nodeType) return false;
  if (a.nodeType !== 1) return true;
  return a.tagName === b.tagName && (a.tagName !== 'INPUT' || a.type === b.type) && keyOf(a) === keyOf(b);
}

/**
 * Changes the children of `root` to those of the markup. `keep(el)` tells a form field whose
 * current value stays (the user is typing in it); every other field takes the markup's value.
 */
export function morph(root, markup, keep = () => false, expand = () => '') {
  const template = document.createElement('template');
  template.innerHTML = markup;
  children(root, template.content, { keep, expand });
}

/** A stub whose element is not in the page becomes the element its markup describes. */
function unstub(n, how) {
  const template = document.createElement('template');
  template.innerHTML = how.expand(n);
  return template.content.firstElementChild || n;
}

function children(live, next, how) {
  const keyed = new Map();
  for (let n = live.firstChild; n; n = n.nextSibling) {
    const k = keyOf(n);
    if (k) keyed.set(k, n);
  }
  const wanted = new Set();
  for (let n = next.firstChild; n; n = n.nextSibling) {
    const k = keyOf(n);
    if (k) wanted.add(k);
  }
  let cursor = live.firstChild;
  // Items that are gone go first, so those that stay are not moved past them (a move loses the focus).
  const dropGone = () => {
    while (cursor && keyOf(cursor) && !wanted.has(keyOf(cursor))) {
      const after = cursor.nextSibling;
      keyed.delete(keyOf(cursor));
      live.removeChild(cursor);
      cursor = after;
    }
  };
  let n = next.firstChild;
  while (n) {
    dropGone();
    const following = n.nextSibling;
    const k = keyOf(n);
    let match = null;
    if (k) {
      match = keyed.get(k) || null;
      if (match && !compatible(match, n)) match = null;
      if (match) keyed.delete(k);
    } else if (cursor && !keyOf(cursor) && compatible(cursor, n)) {
      match = cursor;
    }
    const stub = n.nodeType === 1 && n.hasAttribute('data-keep');
    if (match && stub && match.getAttribute('data-sig') !== n.getAttribute('data-sig')) {
      if (match === cursor) cursor = cursor.nextSibling;
      live.removeChild(match);
      match = null;
    }
    if (match) {
      if (match === cursor) cursor = cursor.nextSibling;
      else live.insertBefore(match, cursor);
      if (stub) {
        // Kept as it is; only its place in the list may have changed.
        for (const name of ['data-vi', 'aria-rowindex']) if (n.hasAttribute(name) && match.getAttribute(name) !== n.getAttribute(name)) match.setAttribute(name, n.getAttribute(name));
      } else {
        update(match, n, how);
      }
    } else {
      live.insertBefore(stub ? unstub(n, how) : n, cursor);
    }
    n = following;
  }
  while (cursor) {
    const after = cursor.nextSibling;
    live.removeChild(cursor);
    cursor = after;
  }
}

// Attributes set by the page's scripts after drawing (spacer heights, colours, a field's
// marks of having been touched), which the markup does not carry.
const OWN = new Set(['style', 'data-touched', 'data-typing']);

function update(el, next, how) {
  const { keep } = how;
  if (el.nodeType !== 1) {
    if (el.nodeValue !== next.nodeValue) el.nodeValue = next.nodeValue;
    return;
  }
  // An item drawn from the same markup as before (its signature says so) needs no look inside.
  const sig = next.getAttribute('data-sig');
  // (The item the user is working in is looked at all the same, to undo what the page refused.)
  const same = sig !== null && el.getAttribute('data-sig') === sig && !el.contains(document.activeElement);
  for (const name of el.getAttributeNames()) {
    if (!next.hasAttribute(name) && !OWN.has(name)) el.removeAttribute(name);
  }
  for (const name of next.getAttributeNames()) {
    const value = next.getAttribute(name);
    if (el.getAttribute(name) !== value) el.setAttribute(name, value);
  }
  if (same) return;
  const tag = el.tagName;
  if (tag === 'TEXTAREA') {
    if (!keep(el) && el.value !== next.value) el.value = next.value;
    return;
  }
  children(el, next, how);
  if (tag === 'INPUT') {
    if (el.type === 'checkbox' || el.type === 'radio') {
      if (el.checked !== next.hasAttribute('checked')) el.checked = next.hasAttribute('checked');
    } else if (el.type !== 'file' && !keep(el)) {
      const value = next.getAttribute('value') ?? '';
      if (el.value !== value) el.value = value;
    }
  } else if (tag === 'SELECT' && !keep(el)) {
    const chosen = next.querySelector('option[selected]') || next.querySelector('option');
    const value = chosen ? chosen.value : '';
    if (el.value !== value) el.value = value;
  }
}
