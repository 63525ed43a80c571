// What the host shows of the running work in Discord: built from the run, sent when it changes.
import { post } from './bridge.js';
import { stageOf } from './model.js';
import { stageName, t, typeName } from './i18n.js';
import { runningCommission, state } from './store.js';

let presenceShown = false;

export function presenceActivity() {
  const c = runningCommission();
  if (!c) return null;
  const settings = state.app.presence || {};
  const what = typeName(c.type) || t('presence.commission');
  const details = settings.showClient && c.client ? t('presence.forClient', { what, client: c.client }) : what;
  return {
    details,
    state: t('presence.stage', { stage: stageName(state.doc, stageOf(state.doc, c)) }),
    hover: t('presence.hover'),
    start: Number(state.doc.running.start),
  };
}

/** Publishes the running work, clears it when nothing runs; sends nothing while presence is off. */
export function publishPresence() {
  const on = state.app.presence?.on !== false;
  const activity = on ? presenceActivity() : null;
  if (activity) {
    post({ type: 'presence', presence: activity });
    presenceShown = true;
  } else if (presenceShown) {
    post({ type: 'presence', presence: null });
    presenceShown = false;
  }
}

export function presenceStarted() {
  presenceShown = false;
  if (runningCommission()) publishPresence();
}

/** Clears a published activity when the setting is switched off. */
export function presenceSwitched() {
  if (state.app.presence?.on === false) {
    if (presenceShown || runningCommission()) post({ type: 'presence', presence: null });
    presenceShown = false;
  } else {
    publishPresence();
  }
}
