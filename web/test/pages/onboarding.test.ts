import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import en from "../../src/shared/locales/en/translation.json" with { type: "json" };
import th from "../../src/shared/locales/th/translation.json" with { type: "json" };
import { COLOUR_IDS, COLOUR_PALETTE } from "../../src/shared/mascot/art";
import { Rejection, type CommandTable } from "../fake-native";
import { MAIN_PAGE, PageHarness } from "../harness";
import { afterRender, readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const PET_ROAM = {
  enabled: true,
  mode: "office",
  character: "real-orange",
  hide_on_call: true,
  hook: false,
  card_dismissed: false,
  size: 3,
  buddy: true,
  hide_in_capture: false,
  style: "chibi",
};

const step = (page: import("playwright-core").Page) => page.locator(".wizard").getAttribute("data-step");

async function openWizard(commands: CommandTable, settings: Record<string, unknown> = { onboarding_completed: false }) {
  return harness.open(MAIN_PAGE, {
    commands: readyApp({ get_app_settings: () => settingsRecord({ pet_roam: PET_ROAM, ...settings }), ...commands }),
  });
}

describe("the onboarding wizard", () => {
  it("opens the Microphone pane for a denied microphone and moves on within a second of the grant", async () => {
    let granted = false;
    const { page, native } = await openWizard(
      {
        "plugin:macos-permissions|check_microphone_permission": () => granted,
        get_permissions: () => ({ mic: "denied", accessibility: true, hotkey_ready: true }),
        open_settings_pane: () => null,
        get_pet_roam_status: () => ({ supported: false }),
      },
      {},
    );
    await expect.poll(() => step(page)).toBe("1");
    await page.getByRole("button", { name: "อนุญาตไมโครโฟนแล้วเริ่มเลย →" }).click();
    await expect.poll(() => page.locator(".wizard-next").textContent()).toBe("กำลังรอ…");
    expect(await page.locator(".wizard-next").isDisabled()).toBe(true);
    expect(await page.locator(".wizard-error").textContent()).toBe("ไมโครโฟนปิดอยู่ — กด “เปิดการตั้งค่า” แล้วเปิดสวิตช์ของมิรน");
    expect(native.callsOf("open_settings_pane").map((call) => call.args)).toEqual([{ pane: "Microphone" }]);
    expect(native.callsOf("plugin:macos-permissions|request_microphone_permission")).toHaveLength(0);

    const shownBefore = native.callsOf("show_main_window_command").length;
    granted = true;
    await page.clock.runFor(1_000);
    await expect.poll(() => step(page)).toBe("2");
    const events = native.callsOf("track_event").map((call) => (call.args.event as { name: string }).name);
    expect(events).toContain("perm_mic_granted");
    expect(native.callsOf("show_main_window_command")).toHaveLength(shownBefore + 1);
    expect(native.callsOf("get_available_microphones").length).toBeGreaterThan(0);
  });

  it("moves on from the microphone once when an older check answers after a newer one", async () => {
    let granted = false;
    let hold = false;
    let release: (answer: boolean) => void = () => undefined;
    const { page, native } = await openWizard(
      {
        "plugin:macos-permissions|check_microphone_permission": () => {
          if (!hold) return granted;
          hold = false;
          return new Promise((resolve) => (release = resolve));
        },
        get_permissions: () => ({ mic: "denied", accessibility: true, hotkey_ready: true }),
        open_settings_pane: () => null,
        get_pet_roam_status: () => ({ supported: false }),
      },
      {},
    );
    await expect.poll(() => step(page)).toBe("1");
    await page.getByRole("button", { name: "อนุญาตไมโครโฟนแล้วเริ่มเลย →" }).click();
    await expect.poll(() => page.locator(".wizard-next").textContent()).toBe("กำลังรอ…");
    const checks = () => native.callsOf("plugin:macos-permissions|check_microphone_permission").length;
    const shownBefore = native.callsOf("show_main_window_command").length;

    // A check whose answer is slow, then a newer one that finds the grant.
    const before = checks();
    hold = true;
    await page.clock.runFor(1_000);
    await expect.poll(checks).toBe(before + 1);
    granted = true;
    await page.clock.runFor(1_000);
    await expect.poll(() => step(page)).toBe("2");

    release(true);
    await afterRender(page);
    expect(await step(page)).toBe("2");
    expect(native.callsOf("show_main_window_command")).toHaveLength(shownBefore + 1);
    const grants = native.callsOf("track_event").filter((call) => (call.args.event as { name: string }).name === "perm_mic_granted");
    expect(grants).toHaveLength(1);
  });

  it("saves the buddy picked last: a cartoon after a photo pet leaves no pet character, and the other way round", async () => {
    const rows = [
      {
        name: "photo pet, then a cartoon",
        picks: ["ชอบหมา", "picker", "ผีน้อย"],
        mascot: [{ mascot: "ghost" }],
        pet: { ...PET_ROAM, character: "" },
      },
      {
        name: "a cartoon, then a photo pet",
        picks: ["picker", "บิตบอต", "ชอบหมา"],
        mascot: [{ mascot: "bot" }],
        pet: { ...PET_ROAM, character: "real-golden", style: "chibi", buddy: true },
      },
    ];
    for (const row of rows) {
      const { page, native } = await openWizard({
        get_pet_roam_status: () => ({ supported: true, off: null, hidden: null }),
        change_overlay_mascot_setting: () => null,
        change_mascot_style_setting: () => null,
        change_pet_roam_setting: () => null,
      });
      await expect.poll(() => step(page), { message: row.name }).toBe("2");
      await expect.poll(() => page.locator(".wizard-pet").first().isDisabled()).toBe(false);
      for (const pick of row.picks) {
        if (pick === "picker") {
          await page.getByRole("button", { name: "หรือเลือกเพื่อนแบบการ์ตูนแทน" }).click();
        } else {
          await page.getByRole("radio", { name: pick }).click();
        }
      }
      await page.locator(".wizard-next").click();
      await expect.poll(() => step(page), { message: row.name }).toBe("3");
      const saves = native.calls.filter((call) => call.cmd.startsWith("change_")).map((call) => call.cmd);
      expect(saves, row.name).toEqual(["change_overlay_mascot_setting", "change_pet_roam_setting"]);
      expect(native.callsOf("change_overlay_mascot_setting").map((call) => call.args), row.name).toEqual(row.mascot);
      expect(native.callsOf("change_pet_roam_setting")[0].args.settings, row.name).toEqual(row.pet);
    }
  }, 120_000);

  it("chooses step 2's picker only from the pet's status, never before it is known", async () => {
    const rows: { name: string; answer: (emit: (status: unknown) => Promise<void>) => Promise<unknown>; pets: boolean }[] = [
      { name: "the pet can walk here", answer: async () => ({ supported: true, off: "kill", hidden: null }), pets: true },
      { name: "the managed preference forbids it", answer: async () => ({ supported: true, off: "mdm", hidden: null }), pets: false },
      { name: "the desktop cannot draw it", answer: async () => ({ supported: true, off: "unsupported", hidden: null }), pets: false },
      {
        name: "its event comes before the answer",
        answer: async (emit) => {
          await emit({ supported: true, off: null, hidden: null });
          return new Promise(() => undefined);
        },
        pets: true,
      },
      {
        name: "the status cannot be read",
        answer: async () => {
          throw new Rejection("native_unavailable");
        },
        pets: false,
      },
    ];
    for (const row of rows) {
      const held: ((status: unknown) => void)[] = [];
      const { page, emit } = await openWizard({
        get_pet_roam_status: () => new Promise((resolve) => held.push(resolve)),
      });
      await expect.poll(() => step(page), { message: row.name }).toBe("2");
      await expect.poll(() => held.length, { message: row.name }).toBeGreaterThan(0);
      await afterRender(page);
      expect(await page.locator(".wizard-headline, .wizard-pets, .wizard-cartoon, .wizard-check").count(), row.name).toBe(0);
      expect(await page.locator(".wizard-next").isDisabled(), row.name).toBe(true);

      const answer = row.answer((status) => emit("pet-roam-status", status));
      void answer.then(
        (status) => held.forEach((resolve) => resolve(status)),
        (error: unknown) => held.forEach((resolve) => resolve(Promise.reject(error))),
      );
      const headline = row.pets ? "ชอบแมวหรือหมา?" : "เลือกเพื่อนคู่หูตอนพูด";
      await expect.poll(() => page.locator(".wizard-headline").textContent(), { message: row.name }).toBe(headline);
      expect(await page.locator(".wizard-pets").count(), row.name).toBe(row.pets ? 1 : 0);
      expect(await page.locator(".wizard-cartoon").count(), row.name).toBe(row.pets ? 0 : 1);
      expect(await page.getByRole("checkbox", { name: "ให้น้องเดินเล่นรอบจอ" }).count(), row.name).toBe(row.pets ? 1 : 0);
      await expect.poll(() => page.locator(".wizard-next").isDisabled(), { message: row.name }).toBe(false);
    }
  }, 120_000);

  it("lets step 2's buddy talk for 28 ticks of 110 ms when shown and on a new body colour, still under reduced motion", async () => {
    let rest = "";
    for (const reducedMotion of ["reduce", "no-preference"] as const) {
      const { page } = await harness.open(MAIN_PAGE, {
        reducedMotion,
        commands: readyApp(
          { get_pet_roam_status: () => ({ supported: true, off: null, hidden: null }) },
          { onboarding_completed: false, pet_roam: PET_ROAM },
        ),
      });
      await expect.poll(() => step(page)).toBe("2");
      await expect.poll(() => page.locator(".wizard-pet").first().isDisabled()).toBe(false);
      // From here the page's time moves only by the test's steps.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
      const mouth = page.locator(".wizard-buddy-preview .mo path");
      // React draws in a task of its own after a timer; a message posted after it arrives after it.
      const settle = () =>
        page.evaluate(async () => {
          for (let round = 0; round < 2; round += 1) {
            await new Promise((done) => {
              const channel = new MessageChannel();
              channel.port1.onmessage = done;
              channel.port2.postMessage(null);
            });
          }
        });
      const ticks = async (count: number) => {
        const seen: string[] = [];
        for (let i = 0; i < count; i += 1) {
          await settle();
          seen.push((await mouth.evaluateAll((paths) => paths.map((path) => path.getAttribute("d")))).join(" "));
          await page.clock.runFor(110);
        }
        return seen;
      };
      const changedAt = (seen: string[]) => seen.flatMap((drawn, i) => (i > 0 && drawn !== seen[i - 1] ? [i] : []));

      // The cartoon picker opens: the preview is shown.
      await page.getByRole("button", { name: "หรือเลือกเพื่อนแบบการ์ตูนแทน" }).click();
      await mouth.first().waitFor();
      const shown = await ticks(34);
      if (reducedMotion === "reduce") {
        expect(changedAt(shown), reducedMotion).toEqual([]);
        rest = shown[0];
        continue;
      }
      const changes = changedAt(shown);
      expect(changes.length, "the mouth moves while it talks").toBeGreaterThan(10);
      expect(changes.at(-1)).toBeGreaterThanOrEqual(26);
      expect(new Set(shown.slice(28)), "then it rests").toEqual(new Set([rest]));

      await page.locator(".wizard-choices [data-colour]:not([data-colour=''])").first().click();
      const recoloured = await ticks(34);
      expect(changedAt(recoloured).length, "a new colour talks again").toBeGreaterThan(10);
      expect(new Set(recoloured.slice(28))).toEqual(new Set([rest]));
    }
  });

  it("paints and names step 2's body colours and keeps Next off the name field at the window's opening size", async () => {
    const { page } = await openWizard({ get_pet_roam_status: () => ({ supported: true, off: null, hidden: null }) });
    await page.setViewportSize({ width: 680, height: 570 });
    await expect.poll(() => step(page)).toBe("2");
    await expect.poll(() => page.locator(".wizard-pet").first().isDisabled()).toBe(false);
    await page.getByRole("button", { name: "หรือเลือกเพื่อนแบบการ์ตูนแทน" }).click();
    const colours = page.getByRole("radiogroup", { name: "สีตัว" }).getByRole("radio");
    expect(await colours.evaluateAll((all) => all.map((radio) => radio.getAttribute("aria-label")))).toEqual([
      th.settings.mascot.studio.ownColor,
      ...COLOUR_IDS.map((id) => th.settings.mascot.colors[id]),
    ]);
    // Each colour shows its body colour; the original is a grey half square.
    const painted = await colours.evaluateAll((all) =>
      all.map((radio) => {
        const swatch = radio.firstElementChild;
        return swatch === null ? "empty" : getComputedStyle(swatch).backgroundImage !== "none" ? "own" : getComputedStyle(swatch).backgroundColor;
      }),
    );
    const expected = await page.evaluate((list) => {
      const probe = document.createElement("i");
      document.body.append(probe);
      const seen = list.map((colour) => {
        probe.style.backgroundColor = colour;
        return getComputedStyle(probe).backgroundColor;
      });
      probe.remove();
      return seen;
    }, COLOUR_IDS.map((id) => COLOUR_PALETTE[id].b));
    expect(painted).toEqual(["own", ...expected]);

    // Wherever the step is scrolled, the Next button never lies over the name field.
    const overlap = () =>
      page.evaluate(() => {
        const next = document.querySelector(".wizard-next")!.getBoundingClientRect();
        const name = document.querySelector(".wizard-name")!.getBoundingClientRect();
        return Math.max(0, Math.min(next.bottom, name.bottom) - Math.max(next.top, name.top));
      });
    const seen: number[] = [];
    const height = await page.evaluate(() => document.scrollingElement!.scrollHeight);
    for (let top = 0; top < height; top += 40) {
      await page.evaluate((y) => window.scrollTo(0, y), top);
      seen.push(await overlap());
    }
    expect(Math.max(...seen)).toBe(0);
  });

  it("shows a spinner beside the wait for the Accessibility switch", async () => {
    const { page } = await openWizard({
      get_account: () => ({ me: { email: "a@example.com", email_verified: true, now: "2026-01-15T02:00:00Z", min_version: "0.0.0" }, online: true }),
      get_pet_roam_status: () => ({ supported: false }),
      get_ax_state: () => ({ trusted: false }),
      "plugin:macos-permissions|request_accessibility_permission": () => null,
      open_accessibility_settings: () => null,
    });
    await expect.poll(() => step(page)).toBe("2");
    await page.locator(".wizard-next").click();
    await page.getByRole("button", { name: "ข้ามไปก่อน →" }).click();
    await expect.poll(() => step(page)).toBe("5");
    await page.getByRole("button", { name: "เปิดการตั้งค่า" }).click();
    const waiting = page.locator("p", { hasText: th.onboarding.ax.waiting });
    await waiting.waitFor();
    expect(await waiting.locator(".spinner").count()).toBe(1);
    expect(await waiting.locator(".spinner").evaluate((el) => getComputedStyle(el).animationName)).toBe("spin");
  });

  it("leaves step 4 by itself for a verified account, shows only the offline line without one, and step 7 applies launch at login", async () => {
    const rows = [
      { name: "verified", account: { me: { email: "a@example.com", email_verified: true, now: "2026-01-15T02:00:00Z", min_version: "0.0.0" }, online: true } },
      { name: "no account", account: { me: null, online: false } },
    ];
    for (const row of rows) {
      const { page, native } = await openWizard({
        get_account: () => row.account,
        get_pet_roam_status: () => ({ supported: false }),
        apply_autostart_default: () => "on",
        get_autostart_state: () => "on",
      });
      await expect.poll(() => step(page), { message: row.name }).toBe("2");
      await page.locator(".wizard-next").click();
      await page.getByRole("button", { name: "ข้ามไปก่อน →" }).click();
      if (row.name === "verified") {
        await expect.poll(() => step(page), { message: row.name }).toBe("5");
        // Step 7 turns launch at login on by default, says the Mac may announce it, and shows the switch on.
        await page.getByRole("button", { name: "ถัดไป →" }).click();
        await expect.poll(() => step(page)).toBe("6");
        await page.locator(".wizard-next").click();
        await expect.poll(() => step(page)).toBe("7");
        await expect.poll(() => page.locator(".toast").allTextContents()).toEqual(["Mac อาจแจ้งว่า “เพิ่มรายการเข้าสู่ระบบแล้ว” — เป็นเรื่องปกติ"]);
        expect(await page.locator(".autostart-row").getByRole("switch").isChecked()).toBe(true);
        expect(native.callsOf("apply_autostart_default")).toHaveLength(1);
      } else {
        await expect.poll(() => step(page), { message: row.name }).toBe("4");
        expect(await page.locator(".wizard-headline").count()).toBe(0);
        expect(await page.locator(".wizard-error").textContent()).toBe("ยังเชื่อมต่อบัญชีไม่ได้ — กำลังลองใหม่ให้เอง");
        const reads = native.callsOf("get_account").length;
        await page.clock.runFor(5_000);
        await expect.poll(() => native.callsOf("get_account").length).toBeGreaterThan(reads);
        await page.getByRole("button", { name: "ไว้ทีหลัง →" }).click();
        await expect.poll(() => step(page), { message: row.name }).toBe("5");
      }
    }
  });

  it("keeps the key step's newest trust read when an older read on focus answers after it", async () => {
    let hold = false;
    let trusted = true;
    const held: ((state: unknown) => void)[] = [];
    const { page, native } = await openWizard({
      get_account: () => ({ me: { email: "a@example.com", email_verified: true, now: "2026-01-15T02:00:00Z", min_version: "0.0.0" }, online: true }),
      get_pet_roam_status: () => ({ supported: false }),
      get_ax_state: () => (hold ? new Promise((resolve) => held.push(resolve)) : { trusted }),
    });
    await expect.poll(() => step(page)).toBe("2");
    await page.locator(".wizard-next").click();
    await page.getByRole("button", { name: "ข้ามไปก่อน →" }).click();
    await expect.poll(() => step(page)).toBe("5");
    await page.getByRole("button", { name: "ถัดไป →" }).click();
    await expect.poll(() => step(page)).toBe("6");
    const text = page.locator(".wizard-text");
    await expect.poll(() => text.textContent()).toBe("อยากใช้ปุ่มอื่น? เลือกเองได้เลย แล้วกดปุ่มลองดู");

    // Reads on focus whose answers are slow, then newer ones that find trust gone.
    const reads = native.callsOf("get_ax_state").length;
    hold = true;
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => native.callsOf("get_ax_state").length).toBeGreaterThan(reads);
    hold = false;
    trusted = false;
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => text.textContent()).toBe("อยากใช้ปุ่มอื่น? เลือกได้ตอนนี้เลย");

    for (const release of held) release({ trusted: true });
    await afterRender(page);
    expect(await text.textContent()).toBe("อยากใช้ปุ่มอื่น? เลือกได้ตอนนี้เลย");
  });

  it("releases a dictation key still held when the try step is left, once", async () => {
    const { page, native } = await openWizard({ try_dictation: () => null });
    await expect.poll(() => step(page)).toBe("2");
    await page.locator(".wizard-next").click();
    await expect.poll(() => step(page)).toBe("3");
    expect(await page.locator(".wizard-headline").textContent()).toBe("กด ⌥ ขวา ค้างไว้ แล้วพูดว่า:");
    await page.keyboard.down("AltRight");
    await expect.poll(() => native.callsOf("try_dictation").map((call) => call.args)).toEqual([{ pressed: true }]);
    await page.getByRole("button", { name: "ข้ามไปก่อน →" }).click();
    await expect.poll(() => step(page)).toBe("4");
    await page.keyboard.up("AltRight");
    expect(native.callsOf("try_dictation").map((call) => call.args)).toEqual([{ pressed: true }, { pressed: false }]);
  });

  it("frames step 2's buddy and step 7's switch, and keeps step 6's last line clear of Next, at the opening size", async () => {
    for (const [language, texts] of [["en", en], ["th", th]] as const) {
      const { page } = await harness.open(MAIN_PAGE, {
        commands: readyApp(
          { get_pet_roam_status: () => ({ supported: true, off: null, hidden: null }), get_autostart_state: () => "on" },
          { app_language: language },
        ),
      });
      await page.setViewportSize({ width: 680, height: 570 });
      await page.getByRole("navigation").waitFor();
      await showDebugPage(page);
      await page.getByRole("button", { name: texts.settings.debug.onboardingPreview.button, exact: true }).click();
      const framed = (selector: string) =>
        page.locator(selector).evaluate((element) => {
          const style = getComputedStyle(element);
          return style.borderTopStyle !== "none" && parseFloat(style.borderTopWidth) >= 1 && parseFloat(style.borderRadius) > 0;
        });
      for (let shown = 1; shown <= 7; shown += 1) {
        await expect.poll(() => step(page), { message: language }).toBe(String(shown));
        if (shown === 2) {
          // The cartoon in a box of its own, drawn large, with its name under it.
          await page.locator(".wizard .link-button").click();
          const preview = page.locator(".wizard-buddy-preview");
          expect(await framed(".wizard-buddy-preview"), language).toBe(true);
          const [sprite, name] = await preview.evaluate((box) =>
            [...box.children].map((child) => {
              const rect = child.getBoundingClientRect();
              return { top: rect.top, bottom: rect.bottom, width: rect.width };
            }),
          );
          expect(sprite.width, language).toBeGreaterThanOrEqual(48);
          expect(name.top, language).toBeGreaterThanOrEqual(sprite.bottom);
        }
        if (shown === 6) {
          // Wherever the step is scrolled, Next never lies over the line above it.
          const covered = await page.evaluate(async () => {
            const seen: number[] = [];
            const root = document.scrollingElement!;
            for (let top = 0; top <= root.scrollHeight; top += 20) {
              root.scrollTop = top;
              await new Promise((done) => requestAnimationFrame(done));
              const next = document.querySelector(".wizard-next")!.getBoundingClientRect();
              const later = document.querySelector(".wizard-later")!.getBoundingClientRect();
              seen.push(Math.max(0, Math.min(next.bottom, later.bottom) - Math.max(next.top, later.top)));
            }
            return Math.max(...seen);
          });
          expect(covered, language).toBe(0);
        }
        if (shown === 7) {
          await page.locator(".autostart-row").waitFor();
          expect(await framed(".wizard-box"), language).toBe(true);
          break;
        }
        await page.locator(".wizard-next").click();
      }
    }
  });

  it("previews every step from the Debug page without writing, requesting or recording anything", async () => {
    const { page, native } = await harness.open(MAIN_PAGE, {
      commands: readyApp({ get_pet_roam_status: () => ({ supported: true, off: null, hidden: null }), get_autostart_state: () => "on" }),
    });
    await page.getByRole("navigation").waitFor();
    const before = native.calls.length;
    await showDebugPage(page);
    await page.getByRole("button", { name: "ดูตัวอย่าง", exact: true }).click();
    for (let shown = 1; shown <= 6; shown += 1) {
      await expect.poll(() => step(page)).toBe(String(shown));
      if (shown === 2) {
        // The photo pets are drawn from the shipped chibi pictures.
        const pictures = page.locator(".wizard-pet img");
        await expect.poll(() => pictures.evaluateAll((all) => all.map((img) => (img as HTMLImageElement).naturalWidth > 0))).toEqual([true, true]);
        expect(await pictures.evaluateAll((all) => all.map((img) => [(img as HTMLImageElement).width, (img as HTMLImageElement).height]))).toEqual([
          [104, 120],
          [104, 120],
        ]);
      }
      if (shown === 5) {
        // Trust is read in the preview too: granted shows the ready text, and starts nothing.
        await expect.poll(() => page.locator(".wizard-ready").textContent()).toBe("พร้อมแล้ว! เปิดแอปโน้ต กด ⌥ ขวา ค้างแล้วพูดได้เลย");
      }
      if (shown === 6) {
        expect(await page.locator(".wizard-later").textContent()).toBe("เปลี่ยนทีหลังได้ที่ ตั้งค่า › 1 · ปุ่มพูด");
        // The Settings page's key panel in its compact form: the chosen preset's hint under
        // three presets, and nothing can be pressed.
        const panel = page.locator('.hotkey-panel[data-compact="true"]');
        expect(await panel.locator(".hotkey-current").textContent()).toBe("ปุ่มพูดของคุณ: ⌥ ขวา");
        expect(await panel.getByRole("radio").evaluateAll((all) => all.map((radio) => radio.matches(":disabled")))).toEqual([true, true, true]);
        expect(await panel.locator(".hotkey-test").isDisabled()).toBe(true);
        expect(await panel.locator("p.preset-hint").count()).toBe(1);
      }
      await page.locator(".wizard-next").click();
    }
    await expect.poll(() => step(page)).toBe("7");
    // The launch-at-login switch reads its own state and cannot be changed; no default is applied.
    await expect.poll(() => page.locator(".autostart-row").getAttribute("data-state")).toBe("on");
    expect(await page.locator(".autostart-row").getByRole("switch").isDisabled()).toBe(true);
    expect(native.calls.slice(before).filter((call) => call.cmd.includes("autostart")).map((call) => call.cmd)).toEqual(["get_autostart_state"]);
    await page.locator(".wizard-next").click();
    expect(await step(page)).toBe("7");

    const allowed = /^(get_|plugin:event\||plugin:app\||plugin:os\||plugin:macos-permissions\|check_|is_|check_custom_sounds$)/;
    const writes = native.calls.slice(before).map((call) => call.cmd).filter((cmd) => !allowed.test(cmd));
    expect(writes).toEqual([]);
  });
});

// The Debug page is reached through the navigate event, as the menu bar does.
async function showDebugPage(page: import("playwright-core").Page): Promise<void> {
  await page.evaluate(() => {
    (window as unknown as { __MIRN_FAKE__: { emit(e: string, p: unknown): void } }).__MIRN_FAKE__.emit("navigate", "debug");
  });
}
