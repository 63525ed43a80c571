// Figures derived from one commission (worked time, time per stage, money) are kept until that
// commission changes, so views over thousands of commissions add cached numbers instead of
// walking every session again on each redraw. Whoever changes a commission calls forget(c)
// (the store does it for every commission it saves).

let cache = new WeakMap();

/** Drops what was derived from a commission; the next read computes it afresh. */
export function forget(c) {
  if (c && typeof c === 'object') cache.delete(c);
}

/** Drops everything, for a document replaced as a whole. */
export function forgetAll() {
  cache = new WeakMap();
}

/**
 * The value `compute()` gives for a commission under a name, computed once until the
 * commission is forgotten. `key` tells apart values that also depend on something outside the
 * commission (the stage list, the language): a different key computes again.
 */
export function memo(c, name, compute, key = '') {
  if (!c || typeof c !== 'object') return compute();
  let entry = cache.get(c);
  if (entry === undefined) {
    entry = new Map();
    cache.set(c, entry);
  }
  const hit = entry.get(name);
  if (hit !== undefined && hit.key === key) return hit.value;
  const value = compute();
  entry.set(name, { key, value });
  return value;
}
