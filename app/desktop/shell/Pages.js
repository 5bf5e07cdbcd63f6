.pragma library

// The frame's pages in sidebar order: sidebar label and top bar title, top bar subtitle, sidebar
// icon, and the heading that opens the page.
const pages = [
    { title: "Overview", subtitle: "Your PC status and shortcuts", icon: "grid",
      caption: "YOUR PC AT A GLANCE", heading: "Welcome to quillarno",
      headingSubtitle: "Your %AGENT% and phone pairing, in one place." },
    { title: "App library", subtitle: "Programs available to your phone", icon: "apps",
      caption: "ON THIS PC", heading: "App library",
      headingSubtitle: "Discover, organize, and rename apps available to your phone." },
    { title: "Collections", subtitle: "Organize one-tap launch groups", icon: "folders",
      caption: "GROUPS FOR YOUR PHONE", heading: "Collections",
      headingSubtitle: "Bundle apps into a setup you can launch from Android." },
    { title: "Phone pairing", subtitle: "Connect your Android phone", icon: "qr",
      caption: "CONNECT YOUR DEVICES", heading: "Phone pairing",
      headingSubtitle: "Scan this computer’s private QR code in the Android app." },
    { title: "PC settings", subtitle: "Network and background service", icon: "gear",
      caption: "COMPUTER CONFIGURATION", heading: "PC settings",
      headingSubtitle: "Review the network details and background agent." },
    { title: "Security & devices", subtitle: "Manage devices allowed to control this PC", icon: "shield",
      caption: "ACCOUNT SECURITY", heading: "Security & devices",
      headingSubtitle: "Manage devices allowed to control this PC." },
    { title: "Profile & appearance", subtitle: "Edit your account and display preferences", icon: "person",
      caption: "YOUR ACCOUNT", heading: "Profile & appearance",
      headingSubtitle: "Edit your account and display preferences." }
];

const count = pages.length;

function clamp(index) {
    const i = Math.floor(Number(index));
    if (!isFinite(i))
        return 0;
    return Math.max(0, Math.min(count - 1, i));
}

function page(index) {
    return pages[clamp(index)];
}

// The heading's subtitle with the platform's name for the agent (PlatformTexts.agentPhrase).
function headingSubtitle(index, agentPhrase) {
    return page(index).headingSubtitle.replace("%AGENT%", agentPhrase);
}
