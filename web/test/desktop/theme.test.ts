// The window's look in the real GTK shell as each theme choice leaves it: "system" again
// follows the desktop, whichever forced look came before.
import { afterAll, beforeAll, expect, it } from "vitest";
import { DesktopShell } from "../shell";

let shell: DesktopShell;
beforeAll(async () => {
  shell = await DesktopShell.start({ settings: { theme: "system" } });
});
afterAll(async () => {
  expect(await shell?.stop()).toBe(0);
});

// In the page: the dark scheme's match once it is `dark`, waiting for WebKit's change.
const schemeBecomes = (dark: boolean) => `
  const query = matchMedia("(prefers-color-scheme: dark)");
  if (query.matches !== ${dark}) {
    await new Promise((resolve) => query.addEventListener("change", () => query.matches === ${dark} && resolve()));
  }
  return query.matches;`;

it("follows the desktop again when System is chosen after a forced look", async () => {
  // The private X server's desktop sets no dark preference.
  expect(await shell.script<boolean>(`return matchMedia("(prefers-color-scheme: dark)").matches;`)).toBe(false);
  const steps: [string, boolean][] = [
    ["dark", true],
    ["system", false],
    ["light", false],
    ["system", false],
    ["dark", true],
    ["light", false],
    ["system", false],
  ];
  for (const [choice, dark] of steps) {
    await shell.invoke("change_theme_setting", { theme: choice });
    expect(await shell.script<boolean>(schemeBecomes(dark)), `after ${choice}`).toBe(dark);
  }
}, 180_000);
