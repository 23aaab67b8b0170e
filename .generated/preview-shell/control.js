"use strict";

// Every fact on this page comes from the three status polls; every action is one
// command. The page keeps no state of its own beyond the document and
// `preferencePending`.

const invoke = window.morvShell.core.invoke;

const byId = (id) => document.getElementById(id);
const statusLine = byId("status");
const loginButton = byId("login");
const resumeButton = byId("resume");
const notificationsBox = byId("notifications");
const desktopStatusLine = byId("desktop-status");
const notificationTestButton = byId("notification-test");
const updateStatusLine = byId("update-status");
const updateCheckButton = byId("update-check");
const updateDownloadButton = byId("update-download");
const updateInstallButton = byId("update-install");
const errorLine = byId("error");

// True while a change of the notification setting is on its way to the program:
// the polls then leave the check box alone.
let preferencePending = false;

// The refreshes write only what differs from what the page shows: a poll that
// brings no change leaves the document, and so the screen, untouched.
function showText(element, text) {
  if (element.textContent !== text) {
    element.textContent = text;
  }
}

function setDisabled(button, disabled) {
  if (button.disabled !== disabled) {
    button.disabled = disabled;
  }
}

async function refreshAuth() {
  try {
    const status = await invoke("auth_status");
    showText(statusLine, status.phase === "signed_in" ? "Вход подтверждён." : status.message);
    setDisabled(loginButton, status.phase === "signing_in");
    setDisabled(resumeButton, status.phase === "signing_in" || status.phase === "signed_in");
  } catch {
    showText(statusLine, "Состояние входа недоступно.");
  }
}

async function refreshDesktop() {
  try {
    const status = await invoke("desktop_status");
    if (!preferencePending) {
      notificationsBox.checked = status.enabled === true;
    }
    setDisabled(notificationTestButton, status.enabled === false);
    showText(desktopStatusLine,
      (status.tray ? "Трей работает. " : "Трей недоступен. ") +
      status.message + " Передано ОС: " + String(status.submitted) + ".");
  } catch {
    showText(desktopStatusLine, "Состояние уведомлений недоступно.");
  }
}

async function refreshUpdates() {
  try {
    const status = await invoke("update_status");
    const version = typeof status.version === "string" && status.version !== "" ? status.version : null;
    showText(updateStatusLine, version === null ? status.message : "Версия " + version + ". " + status.message);
    const ready = status.enabled === true && status.busy === false;
    setDisabled(updateCheckButton, !ready);
    setDisabled(updateDownloadButton, !ready || version === null || status.phase === "verified");
    setDisabled(updateInstallButton, !(ready && status.phase === "verified"));
  } catch {
    showText(updateStatusLine, "Состояние обновлений недоступно.");
  }
}

function refreshAll() {
  refreshAuth();
  refreshDesktop();
  refreshUpdates();
}

// Button actions: the command, whether the error line is cleared before it, and
// the refresh that follows it whether it succeeded or failed.
const buttonActions = [
  { id: "login", command: "native_login", clearsError: true, refresh: refreshAuth },
  { id: "resume", command: "native_resume", clearsError: true, refresh: refreshAuth },
  { id: "logout", command: "native_logout", clearsError: true, refresh: refreshAuth },
  { id: "notification-test", command: "notification_test", clearsError: false, refresh: refreshDesktop },
  { id: "hide", command: "hide_windows", clearsError: false, refresh: null },
  { id: "update-check", command: "update_check", clearsError: true, refresh: refreshUpdates },
  { id: "update-download", command: "update_download", clearsError: true, refresh: refreshUpdates },
  { id: "update-install", command: "update_install", clearsError: true, refresh: refreshUpdates },
];

for (const action of buttonActions) {
  byId(action.id).addEventListener("click", async () => {
    if (action.clearsError) {
      errorLine.textContent = "";
    }
    try {
      await invoke(action.command);
    } catch (error) {
      errorLine.textContent = String(error);
    }
    if (action.refresh) {
      await action.refresh();
    }
  });
}

notificationsBox.addEventListener("change", async () => {
  preferencePending = true;
  try {
    await invoke("notifications_enabled", { enabled: notificationsBox.checked });
  } catch (error) {
    errorLine.textContent = String(error);
  }
  preferencePending = false;
  // Shows the setting that the program really holds, so a change that failed
  // to save is undone on the screen.
  await refreshDesktop();
});

refreshAll();
setInterval(refreshAll, 1000);
