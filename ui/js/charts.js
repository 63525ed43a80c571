// Small SVG charts drawn as markup; colours come from the theme's CSS variables. Each chart is
// drawn at its own size in pixels and only ever shrunk to fit, so the text of every chart
// reads at the same size.
import { html } from './util.js';

/** Horizontal bars: rows of { label, value, text }. */
export function barChart(rows, { title, max = 8, wide = false } = {}) {
  const shown = rows.slice(0, max);
  const top = Math.max(1, ...shown.map((r) => r.value));
  // A wide chart (a panel across the view) gets more room for its labels and values, not larger text.
  const rowH = 26, labelW = wide ? 210 : 130, valueW = wide ? 190 : 120, width = wide ? 760 : 440;
  const labelChars = wide ? 28 : 16;
  const barW = width - labelW - valueW;
  const height = shown.length * rowH + 4;
  return html`<svg class="chart" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" role="img" aria-label="${title}" preserveAspectRatio="xMinYMin meet">
    ${shown.map((r, i) => {
      const y = i * rowH + 2;
      const w = Math.max(2, (r.value / top) * barW);
      return html`<g><title>${r.label}: ${r.text}</title>
        <text x="${labelW - 8}" y="${y + 16}" text-anchor="end" class="chart-label">${clip(r.label, labelChars)}</text>
        <rect x="${labelW}" y="${y + 3}" width="${w.toFixed(1)}" height="${rowH - 8}" rx="3" class="chart-bar ${i % 2 ? 'alt' : ''}"></rect>
        <text x="${(labelW + w + 6).toFixed(1)}" y="${y + 16}" class="chart-value">${r.text}</text></g>`;
    })}
  </svg>`;
}

/** Vertical columns for a time series: rows of { label, value, text }. */
export function columnChart(rows, { title } = {}) {
  const top = Math.max(1, ...rows.map((r) => r.value));
  const colW = 28, gap = 8, plotH = 140, width = rows.length * (colW + gap) + gap;
  return html`<svg class="chart columns" width="${width}" height="${plotH + 40}" viewBox="0 0 ${width} ${plotH + 40}" role="img" aria-label="${title}" preserveAspectRatio="xMinYMin meet">
    <line x1="0" x2="${width}" y1="${plotH + 2}" y2="${plotH + 2}" class="chart-axis"></line>
    ${rows.map((r, i) => {
      const h = r.value > 0 ? Math.max(2, (r.value / top) * (plotH - 18)) : 0;
      const x = gap + i * (colW + gap);
      return html`<g><title>${r.label}: ${r.text}</title>
        <rect x="${x}" y="${(plotH + 2 - h).toFixed(1)}" width="${colW}" height="${h.toFixed(1)}" rx="3" class="chart-bar"></rect>
        ${r.value > 0 ? columnValue(r.short ?? r.text, x + colW / 2, plotH - h - 4, colW + gap - 2) : ''}
        <text x="${x + colW / 2}" y="${plotH + 20}" text-anchor="middle" class="chart-label small">${r.label}</text></g>`;
    })}
  </svg>`;
}

// A figure over a column: one longer than a column is wide ("4,4 mil") is drawn narrower, at
// the same size, so that it never runs into its neighbour's.
function columnValue(text, x, y, room) {
  const at = { x, y: y.toFixed(1) };
  if (String(text).length <= 5) return html`<text x="${at.x}" y="${at.y}" text-anchor="middle" class="chart-value small">${text}</text>`;
  return html`<text x="${at.x}" y="${at.y}" text-anchor="middle" class="chart-value small" textLength="${room}" lengthAdjust="spacingAndGlyphs">${text}</text>`;
}

function clip(text, n) {
  const s = String(text);
  return s.length > n ? `${s.slice(0, n - 1)}…` : s;
}
