// The benchmark profiles: `bigProfile(count)` makes a studio's profile of `count` commissions
// with 50 sessions each, 90 % of them delivered (the last 120 or so within 30 days), spread
// over up to 300 clients.
// As a command: node bench/ui/profile.mjs COUNT > profile.json
import { fileURLToPath } from 'node:url';

const STAGES = ['queued', 'sketch', 'lineart', 'colour', 'review', 'delivered'];
const TYPES = ['illustration', 'portrait', 'character', 'emote', 'refsheet', 'logo', 'comic'];
export const SESSIONS_EACH = 50;

export function bigProfile(count = 2000, now = Date.now()) {
  const day = 86400000;
  const date = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`; };
  let t = now - count * SESSIONS_EACH * 2 * 3600000;
  const commissions = [];
  const clients = [];
  for (let k = 0; k < Math.min(300, count); k++) clients.push({ id: `k${k}`, name: `Client ${k}`, contact: `client${k}@example.invalid`, notes: '', currency: k % 5 ? 'EUR' : 'USD' });
  for (let i = 0; i < count; i++) {
    const sessions = [];
    for (let j = 0; j < SESSIONS_EACH; j++) {
      const len = 1800000 + ((i * 7 + j * 13) % 5) * 900000;
      sessions.push({ start: t, end: t + len, stage: STAGES[j % 5] });
      t += len + 600000;
    }
    const client = clients[i % clients.length];
    const done = i < count * 0.9;
    commissions.push({
      id: `c${i}`, title: `Commission number ${i}`, client: client.name, clientId: client.id, type: TYPES[i % TYPES.length], price: 50 + (i % 20) * 15,
      currency: client.currency, stage: done ? 'delivered' : STAGES[i % 5], deadline: date(now + ((i % 90) - 30) * day), done, notes: `Notes for commission ${i}`,
      links: [], tags: [`tag${i % 12}`], estimateHours: 20, revisionsIncluded: 2, revisions: [{ stage: 'sketch', at: now - day, note: '' }],
      payments: [{ id: `p${i}`, date: date(now - (i % 300) * day), amount: 25, kind: 'deposit' }], sessions, createdAt: now - (count - i) * day,
      ...(done ? { doneAt: now - (Math.ceil(count * 0.9) - i) * (day / 4) } : {}),
    });
  }
  return {
    schema: 1, name: 'Studio', stages: STAGES.map((id) => ({ id })), commissions, clients,
    settings: { slots: Math.max(5, Math.ceil(count / 4)), hoursPerDay: 6, workdays: [1, 2, 3, 4, 5], currency: 'EUR' }, running: null, updatedAt: now, sync: { dirty: false },
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  process.stdout.write(JSON.stringify(bigProfile(Number(process.argv[2] || 2000))));
}
