// Messages of the host about the program rather than the documents: updates offered and failed.
import { post } from '../bridge.js';
import { changed, state } from '../store.js';

export const hostMessages = {
  update: (message) => {
    if (!message.version) return;
    state.update = { version: String(message.version), status: 'offered' };
    changed();
  },
  updateFailed: () => {
    state.update = { version: state.update?.version || '', status: 'failed' };
    changed();
  },
};

export function onProgramMessage(message) {
  if (Object.hasOwn(hostMessages, message.type)) hostMessages[message.type](message);
}

export function applyUpdate() {
  if (!state.update) return;
  state.update.status = 'installing';
  post({ type: 'applyUpdate' });
  changed();
}
