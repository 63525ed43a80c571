// Theme colours: presets, custom colours, the page's CSS variables and the host's "theme" message.

export const PRESETS = {
  amber: { color: '#14110c', accent: '#f6d743', accent2: '#f6d743', on: '#1b1606', dark: true },
  ink: { color: '#0f1320', accent: '#7aa2ff', accent2: '#b48cff', on: '#0b1020', dark: true },
  moss: { color: '#101511', accent: '#8fd694', accent2: '#5fb3a1', on: '#0c1a0e', dark: true },
  paper: { color: '#f7f3ea', accent: '#a8401f', accent2: '#2b6cb0', on: '#ffffff', dark: false },
  sky: { color: '#f3f6fb', accent: '#1d4ed8', accent2: '#0e7490', on: '#ffffff', dark: false },
};
export const DEFAULT_PRESET = 'amber';
const HEX = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;

export const isColor = (text) => typeof text === 'string' && HEX.test(text.trim());

function rgb(hex) {
  let h = hex.trim().slice(1);
  if (h.length === 3) h = h.replace(/./g, (x) => x + x);
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
}

function toHex([r, g, b]) {
  return `#${[r, g, b].map((v) => Math.round(Math.max(0, Math.min(255, v))).toString(16).padStart(2, '0')).join('')}`;
}

export function luminance(hex) {
  const [r, g, b] = rgb(hex).map((v) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

function mix(a, b, amount) {
  const [p, q] = [rgb(a), rgb(b)];
  return toHex(p.map((v, i) => v + (q[i] - v) * amount));
}

/** Moves a colour toward `toward` until it reaches the wanted contrast against `bg`. */
export function readable(color, bg, toward, ratio = 4.5) {
  for (let i = 0; i <= 20; i++) {
    const c = mix(color, toward, i / 20);
    if (contrast(c, bg) >= ratio) return c;
  }
  return toward;
}

/** The full theme for a set of chosen colours: the text colour on the accent, and light or dark. */
export function completeTheme({ color, accent, accent2 }) {
  const on = contrast('#111111', accent) >= contrast('#ffffff', accent) ? mix(accent, '#000000', 0.88) : '#ffffff';
  return { color, accent, accent2: accent2 || accent, on, dark: contrast('#ffffff', color) > contrast('#000000', color) };
}

export function currentTheme(app) {
  const t = app.theme;
  if (t && isColor(t.color) && isColor(t.accent) && isColor(t.on)) {
    return { color: t.color, accent: t.accent, accent2: isColor(t.accent2) ? t.accent2 : t.accent, on: t.on, dark: t.dark === true, preset: t.preset || '' };
  }
  return { ...PRESETS[DEFAULT_PRESET], preset: DEFAULT_PRESET };
}

/** Sets the page's colours; every text colour is derived so that it stays readable. */
export function applyTheme(theme) {
  const root = document.documentElement.style;
  const bg = theme.color;
  // Text follows the dark flag unless the background reads better with the other extreme.
  const lightText = contrast('#ffffff', bg) > contrast('#000000', bg) || (theme.dark && contrast('#ffffff', bg) >= 7);
  const fg = readable(lightText ? '#f3eee4' : '#1d1a16', bg, lightText ? '#ffffff' : '#000000', 7);
  root.setProperty('--bg', bg);
  root.setProperty('--fg', fg);
  root.setProperty('--muted', readable(mix(fg, bg, 0.35), bg, fg, 4.5));
  root.setProperty('--surface', mix(bg, fg, 0.05));
  root.setProperty('--surface2', mix(bg, fg, 0.09));
  root.setProperty('--line', mix(bg, fg, 0.18));
  root.setProperty('--accent', theme.accent);
  root.setProperty('--accent2', theme.accent2);
  root.setProperty('--on', readable(theme.on, theme.accent, contrast('#000000', theme.accent) > contrast('#ffffff', theme.accent) ? '#000000' : '#ffffff', 4.5));
  root.setProperty('--accent-text', readable(theme.accent, bg, fg, 4.5));
  root.setProperty('--accent2-text', readable(theme.accent2, bg, fg, 4.5));
  root.setProperty('--late', readable(lightText ? '#ff7a6b' : '#b42318', bg, fg, 4.5));
  root.setProperty('--warn', readable(lightText ? '#ffb454' : '#9a5b00', bg, fg, 4.5));
  root.setProperty('--ok', readable(lightText ? '#7bd88f' : '#1f7a3a', bg, fg, 4.5));
  root.setProperty('color-scheme', lightText ? 'dark' : 'light');
  document.documentElement.classList.toggle('light', !lightText);
}

export function themeMessage(theme) {
  return { type: 'theme', color: theme.color, accent: theme.accent, accent2: theme.accent2, on: theme.on, dark: theme.dark === true };
}
