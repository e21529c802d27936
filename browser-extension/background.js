// Stillwick companion extension: lets the Stillwick app read the address of the front tab and
// close or blank a tab of a blocked website. It talks only to the app's native-messaging host
// and answers three requests; it never opens pages or reads anything else. It closes only the
// tab the app names, only while that tab still shows the address the app read and its window
// has the focus.
"use strict";

const HOST_NAME = "app.stillwick.stillwick";
const PROTOCOL = 1;
// The app only needs the host part; very long addresses (data: URLs) are cut so that every
// message stays far below the host's size bound.
const MAX_URL_LENGTH = 8192;
const MAX_ERROR_LENGTH = 200;
const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 30000;
// A connection that lasted this long was a working one: the next retry starts fast again.
const STABLE_CONNECTION_MS = 10000;

const api = globalThis.browser ?? globalThis.chrome;

let port = null;
let retryDelay = FIRST_RETRY_MS;
let retryTimer = null;

function browserName() {
  if (typeof globalThis.browser !== "undefined" && api.runtime.getBrowserInfo) {
    return "Firefox";
  }
  const brands = navigator.userAgentData?.brands?.map((b) => b.brand) ?? [];
  for (const known of ["Microsoft Edge", "Opera", "Brave", "Vivaldi", "Google Chrome"]) {
    if (brands.includes(known)) {
      return known;
    }
  }
  return "Chromium";
}

function connect() {
  if (port) {
    return;
  }
  clearTimeout(retryTimer);
  retryTimer = null;
  let p;
  try {
    p = api.runtime.connectNative(HOST_NAME);
  } catch (error) {
    scheduleReconnect(false);
    return;
  }
  const connectedAt = Date.now();
  port = p;
  p.onMessage.addListener((message) => {
    handle(p, message);
  });
  p.onDisconnect.addListener(() => {
    // Reading lastError marks it as handled (Chromium logs it otherwise).
    void (api.runtime.lastError ?? p.error);
    if (port === p) {
      port = null;
    }
    scheduleReconnect(Date.now() - connectedAt >= STABLE_CONNECTION_MS);
  });
  p.postMessage({
    type: "hello",
    protocol: PROTOCOL,
    browser: browserName(),
    version: api.runtime.getManifest().version,
  });
}

function scheduleReconnect(wasStable) {
  retryDelay = wasStable ? FIRST_RETRY_MS : Math.min(retryDelay * 2, LAST_RETRY_MS);
  clearTimeout(retryTimer);
  retryTimer = setTimeout(connect, wasStable ? FIRST_RETRY_MS : retryDelay);
}

function isTabId(value) {
  return Number.isSafeInteger(value) && value >= 0;
}

function addressOf(tab) {
  return (tab.url || tab.pendingUrl || "").slice(0, MAX_URL_LENGTH);
}

// The tab the app names, as long as it is still what the app judged: the same address, in the
// window that has the focus. Anything else is refused, so no other tab is ever touched.
async function namedTab(request) {
  if (!isTabId(request.tabId)) {
    throw new Error(`${request.type} needs a tabId`);
  }
  const tab = await api.tabs.get(request.tabId);
  if (typeof request.url === "string" && addressOf(tab) !== request.url) {
    throw new Error("the tab shows another address now");
  }
  const window = await api.windows.get(tab.windowId);
  if (!window.focused) {
    throw new Error("the tab's window does not have the focus");
  }
  return tab;
}

async function frontTab() {
  const windows = await api.windows.getAll();
  if (windows.length === 0) {
    return { window: false };
  }
  const [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true });
  if (!tab) {
    return { window: false };
  }
  const tabsOfWindow = await api.tabs.query({ windowId: tab.windowId });
  const window = windows.find((w) => w.id === tab.windowId);
  return {
    window: true,
    url: addressOf(tab),
    tabId: tab.id,
    lastTab: windows.length === 1 && tabsOfWindow.length === 1,
    focused: Boolean(window?.focused),
  };
}

async function perform(request) {
  switch (request.type) {
    case "frontTab":
      return frontTab();
    case "closeTab": {
      const tab = await namedTab(request);
      // Closing the only tab of the only window would close the browser: blank it instead.
      const windows = await api.windows.getAll();
      const tabsOfWindow = await api.tabs.query({ windowId: tab.windowId });
      if (windows.length === 1 && tabsOfWindow.length === 1) {
        await api.tabs.update(tab.id, { url: "about:blank" });
        return { outcome: "blanked" };
      }
      await api.tabs.remove(tab.id);
      return { outcome: "closed" };
    }
    case "blankTab": {
      const tab = await namedTab(request);
      await api.tabs.update(tab.id, { url: "about:blank" });
      return { outcome: "blanked" };
    }
    default:
      throw new Error("unknown request");
  }
}

async function handle(p, message) {
  if (typeof message !== "object" || message === null || !Number.isSafeInteger(message.id)) {
    return;
  }
  let reply;
  try {
    reply = { type: "reply", id: message.id, ok: true, result: await perform(message) };
  } catch (error) {
    const text = String(error?.message ?? error).slice(0, MAX_ERROR_LENGTH);
    reply = { type: "reply", id: message.id, ok: false, error: text };
  }
  if (port === p) {
    try {
      p.postMessage(reply);
    } catch (error) {
      // The host went away while we worked; onDisconnect reconnects.
    }
  }
}

// The worker may be stopped while no host is connected; the alarm brings it back to retry.
api.alarms.create("reconnect", { periodInMinutes: 1 });
api.alarms.onAlarm.addListener(connect);
api.runtime.onStartup.addListener(connect);
api.runtime.onInstalled.addListener(connect);
connect();
