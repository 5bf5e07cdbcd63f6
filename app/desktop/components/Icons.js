.pragma library

// Line icons on a 24 × 24 grid, drawn by VectorIcon with round caps and joins. Entries marked
// filled are filled instead of stroked.

function gearPath() {
    const teeth = 8;
    const outer = 9.2;
    const inner = 7.0;
    const parts = [];
    for (let i = 0; i < teeth; ++i) {
        const a = (i / teeth) * 2 * Math.PI;
        const step = (2 * Math.PI) / teeth;
        const pts = [[inner, a - step * 0.5], [outer, a - step * 0.2], [outer, a + step * 0.2], [inner, a + step * 0.5]];
        for (let j = 0; j < pts.length; ++j) {
            const x = 12 + pts[j][0] * Math.cos(pts[j][1]);
            const y = 12 + pts[j][0] * Math.sin(pts[j][1]);
            parts.push((parts.length === 0 ? "M" : "L") + x.toFixed(2) + " " + y.toFixed(2));
        }
    }
    return parts.join(" ") + "Z M15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0z";
}

const icons = {
    "grid": { d: "M4 4h6.5v6.5H4z M13.5 4H20v6.5h-6.5z M4 13.5h6.5V20H4z M13.5 13.5H20V20h-6.5z" },
    "apps": { d: "M5 5h3v3H5z M10.5 5h3v3h-3z M16 5h3v3h-3z M5 10.5h3v3H5z M10.5 10.5h3v3h-3z M16 10.5h3v3h-3z M5 16h3v3H5z M10.5 16h3v3h-3z M16 16h3v3h-3z", filled: true },
    "folders": { d: "M7.5 6a2 2 0 0 1 2-2h3l2 2h4.5a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2h-9.5a2 2 0 0 1-2-2z M3.5 9v9a2 2 0 0 0 2 2h12" },
    "folder": { d: "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" },
    "qr": { d: "M4 4h6v6H4z M14 4h6v6h-6z M4 14h6v6H4z M6.75 6.75h.5v.5h-.5z M16.75 6.75h.5v.5h-.5z M6.75 16.75h.5v.5h-.5z M14 14h2.5v2.5H14z M17.5 17.5H20V20h-2.5z M14 20h.01 M20 14h.01" },
    "gear": { d: gearPath() },
    "shield": { d: "M12 3l7 3v5.5c0 4.3-2.9 7.9-7 9.5-4.1-1.6-7-5.2-7-9.5V6z M9 12l2.2 2.2L15.5 10" },
    "person": { d: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z M4.5 20c.6-3.4 3.7-5.5 7.5-5.5s6.9 2.1 7.5 5.5" },
    "update": { d: "M19.8 10.4A8 8 0 1 0 18.9 16 M20 4.5v6h-6 M12 8v7 M9 12.2l3 2.8 3-2.8" },
    "scan": { d: "M4 8.5V6a2 2 0 0 1 2-2h2.5 M15.5 4H18a2 2 0 0 1 2 2v2.5 M20 15.5V18a2 2 0 0 1-2 2h-2.5 M8.5 20H6a2 2 0 0 1-2-2v-2.5 M11.5 14.5a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z M14 13l2.5 2.5" },
    "refresh": { d: "M18.93 8A8 8 0 1 0 19.52 14.74 M19.2 3.8V8.2h-4.4" },
    "chevronRight": { d: "M9.5 6l6 6-6 6" },
    "edit": { d: "M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16z M13.5 6.5l4 4" },
    "delete": { d: "M4.5 7h15 M9.5 7V4.5h5V7 M6.5 7l1 13h9l1-13 M10 11v5.5 M14 11v5.5" },
    "desktop": { d: "M3 5a1 1 0 0 1 1-1h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1z M9 20h6 M12 16v4" },
    "laptop": { d: "M5 6a1 1 0 0 1 1-1h12a1 1 0 0 1 1 1v9H5z M2.5 19h19l-1.5-4H4z" },
    "phone": { d: "M7 4a1 1 0 0 1 1-1h8a1 1 0 0 1 1 1v16a1 1 0 0 1-1 1H8a1 1 0 0 1-1-1z M11 18h2" },
    "link-off": { d: "M10 6.8l1.4-1.4a3.8 3.8 0 0 1 5.4 5.4l-1.4 1.4 M14 17.2l-1.4 1.4a3.8 3.8 0 0 1-5.4-5.4l1.4-1.4 M4 4l16 16" },
    "network": { d: "M9 3h6v5H9z M3 16h6v5H3z M15 16h6v5h-6z M12 8v4 M6 16v-4h12v4" },
    "lock": { d: "M6 11a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1z M8.5 10V7.5a3.5 3.5 0 0 1 7 0V10 M12 14.5v2.5" },
    "key": { d: "M8 15.5a3.5 3.5 0 1 0 0-7 3.5 3.5 0 0 0 0 7z M11.5 12H21 M18 12v3 M15 12v2" },
    "add": { d: "M12 5v14 M5 12h14" },
    "check": { d: "M5 12.5l4.5 4.5L19 7.5" },
    "close": { d: "M6 6l12 12 M18 6L6 18" },
    "search": { d: "M10.5 17a6.5 6.5 0 1 0 0-13 6.5 6.5 0 0 0 0 13z M15.3 15.3L20 20" },
    "info": { d: "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M12 11v5.5 M12 7.8v.01" },
    "gamepad": { d: "M7.5 8h9a4.5 4.5 0 0 1 4.5 4.5v1.5a3 3 0 0 1-5.5 1.7L14.5 14h-5l-1 1.7A3 3 0 0 1 3 14v-1.5A4.5 4.5 0 0 1 7.5 8z M7.5 10.5v3 M6 12h3 M15.5 11.5v.01 M17.5 13v.01" },
    "briefcase": { d: "M4 9a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z M9 8V6a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2 M4 13.5h16" },
    "film": { d: "M4 5a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z M8 4v16 M16 4v16 M4 8.5h4 M4 12h4 M4 15.5h4 M16 8.5h4 M16 12h4 M16 15.5h4" },
    "book": { d: "M5 6a2 2 0 0 1 2-2h12v13H7a2 2 0 0 0-2 2z M5 19a2 2 0 0 0 2 2h12v-4" },
    "rocket": { d: "M12 3c3.2 2.2 5 5.6 5 9.5L15 16H9l-2-3.5C7 8.6 8.8 5.2 12 3z M12 9.5v.01 M9 16l-2 3.5 3-.5 M15 16l2 3.5-3-.5 M11 20h2" },
    "eye": { d: "M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z" },
    "eye-off": { d: "M9.9 5.7A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a17 17 0 0 1-2.6 3.4 M6.6 6.6C4 8.3 2.5 12 2.5 12S6 18.5 12 18.5c1.7 0 3.2-.5 4.5-1.2 M9.9 9.9a3 3 0 0 0 4.2 4.2 M3 3l18 18" },
    "cloud-off": { d: "M8.5 6.6A6 6 0 0 1 17.3 10h.2a3.5 3.5 0 0 1 2.3 6.1 M16 18H7a4 4 0 0 1-1.1-7.8 M3 3l18 18" }
};

function path(name) {
    const icon = icons[name];
    return icon ? icon.d : "";
}

function filled(name) {
    const icon = icons[name];
    return icon ? icon.filled === true : false;
}
