// Profile documents for the page tests, with dates relative to today.
const DAY = 86400000;

/** The local date of a moment, or of the day `days` calendar days from it (a day is not always 24 h). */
export function localDate(ms, days = 0) {
  const d = new Date(ms);
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export function sampleProfile(now = Date.now()) {
  const hour = 3600000;
  const session = (daysAgo, hours, stage) => {
    const start = Math.floor((now - daysAgo * DAY) / 60000) * 60000 - 10 * hour;
    return { start, end: start + hours * hour, stage };
  };
  return {
    schema: 1,
    name: 'Personal',
    stages: [{ id: 'queued' }, { id: 'sketch' }, { id: 'lineart' }, { id: 'colour' }, { id: 'review' }, { id: 'delivered' }],
    commissions: [
      { id: 'c1', title: 'Dragon portrait', client: 'Ana Torres', clientId: 'k1', type: 'portrait', price: 120, currency: 'EUR', stage: 'sketch', deadline: localDate(now, -1), done: false,
        notes: 'Green scales', links: ['https://example.invalid/ref1'], tags: ['fantasy'], estimateHours: 10, revisionsIncluded: 2, revisions: [{ stage: 'sketch', at: now - 2 * DAY, note: 'Wings bigger' }],
        payments: [{ id: 'p1', date: localDate(now, -5), amount: 40, kind: 'deposit' }], sessions: [session(3, 2, 'sketch'), session(2, 1.5, 'sketch')], createdAt: now - 10 * DAY },
      { id: 'c2', title: 'Stream emotes', client: 'Ben Okafor', clientId: 'k2', type: 'emote', price: 60, currency: 'USD', stage: 'colour', deadline: localDate(now), done: false,
        tags: ['twitch'], estimateHours: 6, revisionsIncluded: 1, revisions: [], payments: [{ id: 'p2', date: localDate(now, -20), amount: 60, kind: 'deposit' }], sessions: [session(1, 3, 'lineart')], createdAt: now - 9 * DAY },
      { id: 'c3', title: 'Book cover', client: 'Cy Lindqvist', clientId: 'k3', type: 'illustration', price: 300, currency: 'EUR', stage: 'queued', deadline: localDate(now, 1), done: false,
        estimateHours: 20, revisionsIncluded: 3, revisions: [], payments: [], sessions: [], createdAt: now - 8 * DAY },
      { id: 'c4', title: 'Reference sheet', client: 'Ana Torres', clientId: 'k1', type: 'refsheet', price: 90, currency: 'EUR', stage: 'review', deadline: localDate(now, 12), done: false,
        estimateHours: 8, revisionsIncluded: 2, revisions: [], payments: [], sessions: [session(6, 4, 'colour')], createdAt: now - 7 * DAY },
      { id: 'c5', title: 'Logo', client: 'Di Park', clientId: 'k4', type: 'logo', price: 200, currency: 'EUR', stage: 'delivered', deadline: localDate(now, -15), done: true, doneAt: now - 14 * DAY,
        estimateHours: 5, revisionsIncluded: 2, revisions: [], payments: [{ id: 'p3', date: localDate(now, -14), amount: 200, kind: 'deposit' }], sessions: [session(16, 5, 'sketch')], createdAt: now - 30 * DAY },
    ],
    clients: [
      { id: 'k1', name: 'Ana Torres', contact: 'ana@example.invalid', notes: '', currency: 'EUR' },
      { id: 'k2', name: 'Ben Okafor', contact: '', notes: '', currency: 'USD' },
      { id: 'k3', name: 'Cy Lindqvist', contact: '', notes: '', currency: '' },
      { id: 'k4', name: 'Di Park', contact: '', notes: '', currency: '' },
    ],
    settings: { slots: 5, hoursPerDay: 4, workdays: [1, 2, 3, 4, 5], currency: 'EUR' },
    running: null,
    updatedAt: now - DAY,
    sync: { dirty: false },
  };
}

export function appDoc(extra = {}) {
  return { current: 'main', lang: 'en', tray: true, profiles: [{ id: 'main', name: 'Personal' }, { id: 'studio', name: 'Studio' }], ...extra };
}

/** A profile in full use, for looking at the page: a dozen commissions in every stage. */
export function busyProfile(now = Date.now()) {
  const doc = sampleProfile(now);
  const hour = 3600000;
  const more = [
    ['Wedding invitation set', 'Marisol Echeverría Gutiérrez', 'illustration', 'lineart', 2, 450, 'EUR', 16],
    ['Album artwork "Night Tides"', 'Harbour Lights Collective', 'cover', 'sketch', 5, 800, 'USD', 24],
    ['Chibi pair', 'Ben Okafor', 'chibi', 'queued', 9, 45, 'USD', 3],
    ['Mascot redesign', 'Fernweh Studio GmbH', 'character', 'colour', -3, 650, 'EUR', 18],
    ['Tabletop map', 'Ana Torres', 'map', 'queued', 21, 180, 'EUR', 12],
    ['Twitch panels', 'Ben Okafor', 'emote', 'review', 1, 70, 'USD', 4],
    ['Children’s book spread', 'Cy Lindqvist', 'illustration', 'lineart', 30, 520, 'EUR', 30],
  ];
  more.forEach(([title, client, type, stage, days, price, currency, est], i) => {
    doc.commissions.push({ id: `m${i}`, title, client, clientId: `x${i}`, type, price, currency, stage, deadline: localDate(now, days), done: false,
      estimateHours: est, revisionsIncluded: 2, revisions: i === 3 ? [{ stage: 'colour', at: now - hour }, { stage: 'colour', at: now - 2 * hour }, { stage: 'sketch', at: now - 3 * hour }] : [],
      payments: i % 2 ? [{ id: `pm${i}`, date: localDate(now, -3), amount: Math.round(price / 2), kind: 'deposit' }] : [],
      sessions: [{ start: now - (i + 2) * 86400000, end: now - (i + 2) * 86400000 + (i + 1) * hour, stage }], createdAt: now - 20 * 86400000 });
    if (!doc.clients.some((k) => k.name === client)) doc.clients.push({ id: `x${i}`, name: client, contact: '', notes: '', currency });
  });
  return doc;
}
