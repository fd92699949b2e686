// Recording a new dictation key on the Settings page of the real GTK shell: the keys go
// through the X server to the program's recorder, and the page's save changes the binding
// the shortcut subsystem holds.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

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
