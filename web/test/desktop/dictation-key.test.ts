// Recording a new dictation key on the Settings page of the real GTK shell: the keys go
// through the X server to the program's recorder, and the page's save changes the binding
// the shortcut subsystem holds.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

/** Where the screenshots go: the build folder under ctest. */
const SHOTS = process.env.MIRN_SHOTS ?? join(tmpdir(), "mirn-desktop-shots");

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { app_language: "th" } });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

interface Binding {
  current_binding: string;
}

it("stores a key recorded on the page as the dictation key", async () => {
  await shell.openSection("general");
  // Clicks "Another key" and waits until the recorder runs (the box asks for keys).
  const asking = await shell.script<string>(`
    const button = await until(() => document.querySelector(".hotkey-custom .key-field-button"));
    button.click();
    const box = await until(() => document.querySelector(".hotkey-custom .key-field-recording"));
    return box.textContent;`);
  expect(asking).toBe("กดปุ่มที่ต้องการ…");

  // ⌃ ⌥ held, then D pressed and let go: the combination of the D key-down.
  shell.keys([
    ["Control_L", true],
    ["Alt_L", true],
    ["d", true],
    ["d", false],
    ["Alt_L", false],
    ["Control_L", false],
  ]);
  const shown = await shell.script<string>(`
    const current = await until(() => {
      const text = document.querySelector(".hotkey-current")?.textContent;
      return text && !text.endsWith("⌥ ขวา") ? text : null;
    });
    return current;`);
  const settings = (await shell.invoke("get_app_settings")) as { bindings: Record<string, Binding> };
  expect({ shown, stored: settings.bindings.transcribe.current_binding }).toEqual({
    shown: "ปุ่มพูดของคุณ: ⌃ ⌥ D",
    stored: "ctrl+option+d",
  });
}, 180_000);

// No key on this desktop presses fn: the preset shows why it cannot be chosen, a click on it
// changes nothing, and the back end refuses the key however it is asked.
it("shows the fn preset as unavailable and keeps the key when it is clicked", async () => {
  const before = ((await shell.invoke("get_app_settings")) as { bindings: Record<string, Binding> }).bindings.transcribe.current_binding;
  await shell.openSection("general");
  const seen = await shell.script<{ hint: string; disabled: boolean; toasts: string[] }>(`
    const button = await until(() => [...document.querySelectorAll(".hotkey-presets .choice")].find((b) => b.querySelector(".preset-key")?.textContent === "fn 🌐" && b.disabled));
    button.click();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return { hint: button.querySelector(".preset-hint").textContent, disabled: button.disabled, toasts: [...document.querySelectorAll(".toast")].map((toast) => toast.textContent).filter((text) => text.includes("fn")) };`);
  mkdirSync(SHOTS, { recursive: true });
  shell.screenshot(join(SHOTS, "th-dictation-key-fn-unavailable.png"));
  expect(seen).toEqual({ hint: "ใช้ไม่ได้บนเครื่องนี้", disabled: true, toasts: [] });
  expect(await shell.invoke("check_hotkey", { binding: "fn" })).toEqual({ normalized: "fn", verdict: "reject", code: "fn-unavailable" });
  await expect(shell.invoke("change_binding", { id: "transcribe", binding: "fn" })).rejects.toThrow("hotkey:fn-unavailable");
  const after = ((await shell.invoke("get_app_settings")) as { bindings: Record<string, Binding> }).bindings.transcribe.current_binding;
  expect(after).toBe(before);
}, 180_000);
