#!/usr/bin/env python3
"""Writes a profile document of about 10 MiB holding 100,000 sessions (1,000 commissions)."""
import json
import sys

commissions = []
start = 1741338000000
for c in range(1000):
    sessions = []
    for s in range(100):
        sessions.append({"start": start, "end": start + 1800000, "note": f"sketch pass {s}, line work and colour flats"})
        start += 3600000
    commissions.append({
        "id": f"c{c}", "client": f"Client number {c}", "title": f"Commission {c}: character sheet",
        "price": 120.5 + c, "currency": "EUR", "due": "2025-03-09", "status": "active",
        "notes": "Ünïcödé notes — with “quotes” and an emoji \U0001F600 " * 4, "sessions": sessions,
    })
doc = {"name": "Main", "running": {"id": "c1", "start": start}, "commissions": commissions,
       "sync": {"rev": 3, "dirty": False}, "updatedAt": start}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(doc, f, ensure_ascii=False, separators=(",", ":"))
