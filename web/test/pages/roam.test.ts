// The walking-pet panel of the Buddy page in Chromium under the production policy, in
// Thai: the pet's states as the pet thread reports them, summons, pauses, the breed's
// downloads, and the buddy garden.
import { resolve } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import th from "../../src/shared/locales/th/translation.json" with { type: "json" };
import type { PetRoamStatus } from "../../src/shared/ipc/types";
import { DEFAULT_NOW, OVERLAY_PAGE, PageHarness, type OpenedPage } from "../harness";
import { Rejection, type CommandTable } from "../fake-native";
import { readyApp, settingsRecord } from "./fixtures";
import { bundleScript } from "./mascot/bundle";

const harness = new PageHarness();
let entry: string;

beforeAll(async () => {
  [entry] = await Promise.all([bundleScript(resolve(import.meta.dirname, "roam/panel-entry.tsx")), harness.start()]);
}, 60_000);
afterAll(() => harness.stop());
afterEach(() => harness.finish());

const NOW = DEFAULT_NOW + 60_000;

/** Waits for the native side to have seen what `check` expects; the machine may be slow. */
const until = (check: () => void) => vi.waitFor(check, { timeout: 20_000, interval: 20 });
const ACCOUNT = { me: { now: "2026-01-15T02:00:00Z", email: "ploy@example.com", min_version: "4.0.0" }, online: true };

function status(overrides: Partial<PetRoamStatus> = {}): PetRoamStatus {
  return {
    supported: true, roaming: true, off: null, no_room: null, hidden: null, mic_rule: true,
    hook_claude: '{\n  "hooks": {}\n}', hook_codex: 'notify = ["/bin/sh"]', hook_seen: false, ...overrides,
  };
}

/** A settings record the test can change; "settings-changed" makes the store read it again. */
class Stored {
  petRoam: Record<string, unknown> | undefined;
  constructor(petRoam?: Record<string, unknown>) {
    this.petRoam = petRoam;
  }
  record() {
    return settingsRecord(this.petRoam === undefined ? {} : { pet_roam: this.petRoam });
  }
}

interface Panel extends OpenedPage {
  stored: Stored;
  setStatus(next: PetRoamStatus): Promise<void>;
  setPetRoam(next: Record<string, unknown> | undefined): Promise<void>;
}

async function openPanel(commands: CommandTable = {}, petRoam?: Record<string, unknown>, first = status()): Promise<Panel> {
  const stored = new Stored(petRoam);
  const table: CommandTable = readyApp({
    get_app_settings: () => stored.record(),
    get_account: () => ACCOUNT,
    get_pet_roam_status: () => first,
    change_pet_roam_setting: (args) => {
      stored.petRoam = args.settings as Record<string, unknown>;
      return null;
    },
    pet_extras_index: () => "{}",
    pet_extras_downloaded: () => [],
    pet_extras_have: () => [],
    pet_extras_download: () => null,
    pet_extras_remove: () => null,
    pet_roam_bubble: () => null,
    get_pet_companion: () => snapshot(),
    ...commands,
  });
  const opened = await harness.open(OVERLAY_PAGE, { label: "main", commands: table });
  await opened.page.clock.pauseAt(NOW);
  await opened.page.evaluate(entry);
  await opened.page.evaluate(() => {
    void (window as unknown as { __mountRoam: (l: string) => Promise<void> }).__mountRoam("th");
  });
  // The overlay's own page stays below; the panel takes the window as the Buddy page would.
  await opened.page.addStyleTag({ content: "#roam-host{position:fixed;inset:0;overflow:auto;background:#fff;pointer-events:auto;z-index:9}" });
  await opened.page.locator(".roam-panel").waitFor();
  return {
    ...opened,
    stored,
    setStatus: (next) => opened.emit("pet-roam-status", next),
    setPetRoam: async (next) => {
      stored.petRoam = next;
      await opened.emit("settings-changed", { setting: "pet_roam" });
    },
  };
}

const toggle = (panel: Panel) => panel.page.getByRole("switch", { name: th.roam.toggle });
const summonButton = (panel: Panel) => panel.page.getByRole("button", { name: th.roam.summon });

/** Opens the garden once the account is known, as a user who waits for the page would. */
async function openGarden(panel: Panel) {
  await until(() => expect(panel.native.callsOf("get_pet_companion").length).toBeGreaterThan(0));
  await panel.page.getByRole("button", { name: th.pet.open }).click();
}

async function openMore(panel: Panel) {
  await panel.page.getByText(th.roam.more).click();
  await summonButton(panel).waitFor();
}

/** Waits until the page shows `text` in the element matched by `selector`, or nothing there when null. */
async function shows(panel: Panel, selector: string, text: string | null) {
  const locator = panel.page.locator(selector);
  if (text === null) await locator.waitFor({ state: "detached" });
  else await panel.page.locator(selector, { hasText: text }).waitFor();
}

describe("the walking-pet section", () => {
  it("follows the pet's status: switch, why line, chooser and summon blocker", async () => {
    const panel = await openPanel();
    const { page } = panel;
    // Without a stored pet_roam the page pet defaults apply.
    await toggle(panel).waitFor();
    expect(await toggle(panel).isChecked()).toBe(true);
    expect(await page.getByRole("tab", { name: th.roam.tabs.cartoon }).getAttribute("aria-selected")).toBe("true");
    expect(await page.getByRole("radio", { name: th.roam.characters.same }).getAttribute("aria-checked")).toBe("true");
    await openMore(panel);
    expect(await page.getByRole("radio", { name: th.roam.modes.office }).getAttribute("aria-checked")).toBe("true");

    const cases: { status: Partial<PetRoamStatus>; on: boolean; why: string | null; blocker: string | null }[] = [
      { status: { off: "user" }, on: false, why: null, blocker: null },
      { status: { off: "crash" }, on: false, why: th.roam.why.crash, blocker: null },
      { status: { off: "mdm" }, on: true, why: th.roam.why.mdm, blocker: th.roam.summonReasons.mdm },
      { status: { off: "no_room", no_room: "small" }, on: true, why: th.roam.why.small, blocker: null },
      { status: { hidden: "locked" }, on: true, why: null, blocker: th.roam.summonReasons.locked },
      { status: { hidden: "fullscreen" }, on: true, why: th.roam.hidden.fullscreen, blocker: th.roam.summonReasons.fullscreen },
      { status: { hidden: "call" }, on: true, why: th.roam.hidden.call, blocker: th.roam.summonReasons.call },
      { status: { hidden: "mirror" }, on: true, why: th.roam.hidden.mirror, blocker: th.roam.summonReasons.mirror },
      { status: { hidden: "display" }, on: true, why: th.roam.hidden.display, blocker: th.roam.summonReasons.display },
      { status: { hidden: "tray" }, on: true, why: th.roam.hidden.tray, blocker: null },
      { status: {}, on: true, why: null, blocker: null },
    ];
    for (const row of cases) {
      await panel.setStatus(status(row.status));
      await shows(panel, ".roam-why", row.why);
      await shows(panel, ".roam-chooser", row.on ? "" : null);
      expect(await toggle(panel).isChecked(), JSON.stringify(row.status)).toBe(row.on);
      const line = row.blocker ?? th.roam.summonHint;
      await page.locator(".roam-summon .roam-note", { hasText: line }).waitFor();
      expect(await summonButton(panel).isDisabled(), JSON.stringify(row.status)).toBe(row.blocker !== null);
    }

    // The mdm pet cannot be paused; a pet hidden from the menu bar reads as paused.
    await panel.setStatus(status({ off: "mdm" }));
    await shows(panel, ".roam-why", th.roam.why.mdm);
    expect(await page.getByRole("button", { name: "15 นาที" }).isDisabled()).toBe(true);
    await panel.setStatus(status({ hidden: "tray" }));
    await page.getByText(th.roam.snooze.paused).waitFor();
    await page.getByRole("button", { name: th.roam.snooze.resume }).click();
    await until(() => expect(panel.native.callsOf("pet_roam_bubble").map((c) => c.args.action)).toEqual(["resume_snooze"]));

    // A pet resting after a crash comes out when switched on; the whole record is written.
    await panel.setStatus(status({ off: "crash" }));
    await shows(panel, ".roam-why", th.roam.why.crash);
    await toggle(panel).click({ force: true });
    await until(() =>
      expect(panel.native.callsOf("change_pet_roam_setting").map((c) => c.args.settings)).toEqual([
        { enabled: true, mode: "office", character: "", hide_on_call: true, hook: false, card_dismissed: false, size: 3, buddy: true, hide_in_capture: false, style: "" },
      ]),
    );

    // A Mac that cannot show the pet draws no section at all.
    await panel.setStatus(status({ supported: false }));
    await shows(panel, ".settings-group", null);
  });

  it("opens on the tab of the chosen pet and writes the choice", async () => {
    const panel = await openPanel({}, { character: "real-golden" });
    const { page } = panel;
    await page.getByRole("radio", { name: th.roam.real.golden }).waitFor();
    expect(await page.getByRole("tab", { name: th.roam.tabs.dogs }).getAttribute("aria-selected")).toBe("true");
    await page.getByText(`${th.roam.personalityLabel}: ${th.roam.personality.golden}`).waitFor();
    await page.getByRole("radio", { name: th.roam.real.husky }).click();
    await page.getByText(`${th.roam.personalityLabel}: ${th.roam.personality.husky}`).waitFor();
    expect(panel.stored.petRoam).toMatchObject({ character: "real-husky", size: 3, mode: "office" });

    for (const [character, tab] of [["cat2", th.roam.tabs.cartoon], ["real-nobody", th.roam.tabs.cartoon], ["real-korat", th.roam.tabs.cats]]) {
      // A fresh section forgets the clicked tab, as leaving the page does.
      await panel.setStatus(status({ supported: false }));
      await shows(panel, ".settings-group", null);
      await panel.setPetRoam({ character });
      await panel.setStatus(status());
      await page.getByRole("tab", { name: tab, selected: true }).waitFor();
    }
  });

  it("shows each summon reason, and reads a reply to another request as a failure", async () => {
    const replies: { id?: string; shown: boolean; reason: string | null }[] = [
      ...["unsupported", "mdm", "locked", "mirror", "display", "fullscreen", "call", "recording", "no_room", "timeout", "save_failed", "superseded", "invalid_request_id"].map(
        (reason) => ({ shown: false, reason }),
      ),
      { id: "another", shown: true, reason: null },
      { id: "another", shown: true, reason: "timeout" },
    ];
    let next = 0;
    const panel = await openPanel({
      summon_pet: (args) => {
        const reply = replies[next++];
        if (reply === undefined) throw new Rejection("native_unavailable");
        return { request_id: reply.id ?? args.requestId, shown: reply.shown, reason: reply.reason };
      },
    });
    await openMore(panel);
    const expected = [
      ...replies.slice(0, 12).map((r) => th.roam.summonReasons[r.reason as keyof typeof th.roam.summonReasons]),
      th.roam.summonReasons.error, th.roam.summonReasons.error, th.roam.summonReasons.timeout, th.roam.summonReasons.error,
    ];
    for (const text of expected) {
      const before = panel.native.callsOf("summon_pet").length;
      await summonButton(panel).click();
      await until(() => expect(panel.native.callsOf("summon_pet").length).toBe(before + 1));
      await panel.page.locator(".roam-alert", { hasText: text }).waitFor();
      await summonButton(panel).waitFor();
    }
    const ids = panel.native.callsOf("summon_pet").map((c) => c.args.requestId as string);
    expect(ids).toHaveLength(expected.length);
    expect(new Set(ids).size).toBe(ids.length);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    // Each summon reads the settings again: it may have switched the pet on.
    expect(panel.native.callsOf("get_app_settings").length).toBeGreaterThan(expected.length);
  });

  it("counts a pause down by the minute, bounded to 25 hours, and sends the pause lengths", async () => {
    const panel = await openPanel({
      pet_roam_bubble: (args) => {
        if (args.action === "snooze_30") throw new Rejection("pet busy");
        return null;
      },
    });
    const { page } = panel;
    await openMore(panel);
    await panel.setStatus(status({ snoozed_until_ms: NOW + 61_000 }));
    await page.getByText("พักน้องอยู่ · เหลืออีก 2 นาที").waitFor();
    await page.clock.runFor(1_000);
    await page.getByText("พักน้องอยู่ · เหลืออีก 1 นาที").waitFor();
    await panel.setStatus(status({ snoozed_until_ms: NOW + 26 * 3_600_000 }));
    await page.getByText(th.roam.snooze.paused).waitFor();

    await page.getByRole("button", { name: "15 นาที" }).click();
    await page.getByRole("button", { name: "30 นาที" }).click();
    await page.locator(".roam-alert", { hasText: th.roam.snooze.error }).waitFor();
    await page.getByRole("button", { name: "60 นาที" }).click();
    await shows(panel, ".roam-alert", null);
    expect(panel.native.callsOf("pet_roam_bubble").map((c) => c.args.action)).toEqual(["snooze_15", "snooze_30", "snooze_60"]);
  });

  it("shows the hook texts to copy once connected", async () => {
    const panel = await openPanel({}, { hook: true }, status({ hook_seen: true }));
    await openMore(panel);
    const blocks = await panel.page.locator(".roam-code").allTextContents();
    expect(blocks).toEqual(['{\n  "hooks": {}\n}', 'notify = ["/bin/sh"]']);
    await panel.page.getByText(th.roam.hookSeen).waitFor();
  });
});

describe("the breed's downloads", () => {
  it("offers the 52 missing moves at about 8 MB and shows another piece's progress", async () => {
    let finish: () => void = () => undefined;
    const panel = await openPanel(
      { pet_extras_download: () => new Promise<null>((done) => (finish = () => done(null))) },
      { character: "real-golden" },
    );
    const { page } = panel;
    await page.getByText(`${th.roam.extras.title} 52 ท่า (หาว ยืดตัว ขยิบตา …)`).waitFor();
    await page.getByRole("button", { name: "ดาวน์โหลด (~8 MB)" }).click();
    await page.getByText(`${th.roam.extras.title} กำลังดาวน์โหลด 0/52`).waitFor();
    await panel.emit("pet-extras-progress", { id: "golden", done: 7, total: 52 });
    await page.getByText(`${th.roam.extras.title} กำลังดาวน์โหลด 7/52`).waitFor();
    await panel.emit("pet-extras-progress", { id: "husky", done: 9, total: 52 });
    finish();
    await page.getByRole("button", { name: "ดาวน์โหลด (~8 MB)" }).waitFor();
    const [call] = panel.native.callsOf("pet_extras_download");
    expect(call.args.id).toBe("golden");
    expect((call.args.files as string[]).length).toBe(52);
    expect((call.args.files as string[])[0]).toBe("golden-sit~yawn.webp");
  });

  it("stops reading as downloading once the other piece's download of the breed is through", async () => {
    const chibi = ["sit", "look", "walk", "sleep", "play"].map((pose) => `golden-${pose}~chibi.webp`);
    let present: string[] = [];
    const finishers: (() => void)[] = [];
    const panel = await openPanel(
      {
        pet_extras_have: () => present,
        pet_extras_download: (args) =>
          new Promise<null>((done) =>
            finishers.push(() => {
              present = [...new Set([...present, ...(args.files as string[])])];
              done(null);
            }),
          ),
      },
      { character: "real-golden", style: "chibi" },
    );
    const { page } = panel;
    const row = page.locator(".roam-extras-line");
    const chibiBusy = (done: number, total: number) => th.roam.chibi.busy.replace("{{done}}", String(done)).replace("{{total}}", String(total));
    const download = page.getByRole("button", { name: "ดาวน์โหลด (~8 MB)" });

    // The chibi line fetches its look by itself; the extra-actions row follows its progress.
    await until(() => expect(panel.native.callsOf("pet_extras_download").map((c) => c.args.files)).toContainEqual(chibi));
    await panel.emit("pet-extras-progress", { id: "golden", done: 3, total: 5 });
    await shows(panel, ".roam-extras-line", `${th.roam.extras.title} กำลังดาวน์โหลด 3/5`);
    await shows(panel, ".roam-chibi-line", chibiBusy(3, 5));
    // The store announces the breed when the chibi download is through, then it answers.
    await panel.emit("pet-extras-changed", "golden");
    for (const finish of finishers.splice(0)) finish();
    await shows(panel, ".roam-chibi-line", null);
    await download.waitFor();
    expect(await row.textContent()).toBe(`${th.roam.extras.title} 52 ท่า (หาว ยืดตัว ขยิบตา …)`);

    // The other way round: the row's download ends with every file done, and the chibi line,
    // which only watched its progress, says nothing any more.
    await download.click();
    await panel.emit("pet-extras-progress", { id: "golden", done: 51, total: 52 });
    await shows(panel, ".roam-chibi-line", chibiBusy(51, 52));
    await panel.emit("pet-extras-progress", { id: "golden", done: 52, total: 52 });
    await shows(panel, ".roam-chibi-line", null);
    for (const finish of finishers.splice(0)) finish();
    await shows(panel, ".roam-extras-line", `${th.roam.extras.title} ${th.roam.extras.ready.replace("{{count}}", "52")}`);
  });

  it("stops reading as downloading once the other piece's download of the breed fails", async () => {
    const chibi = ["sit", "look", "walk", "sleep", "play"].map((pose) => `golden-${pose}~chibi.webp`);
    const actions = `${th.roam.extras.title} 52 ท่า (หาว ยืดตัว ขยิบตา …)`;
    // The chibi line's own download fails at 1/5, or the row's at 7/52 while the chibi look
    // is already here: the piece that only watched the progress shows its resting state again.
    const rows = [
      { name: "the chibi download", present: [] as string[], done: 1, total: 5, row: actions, chibiLine: th.roam.chibi.failed },
      { name: "the row's download", present: chibi, done: 7, total: 52, row: `${th.roam.extras.title} ${th.roam.extras.failed}`, chibiLine: null },
    ];
    for (const row of rows) {
      const failers: (() => void)[] = [];
      const panel = await openPanel(
        {
          pet_extras_have: () => row.present,
          pet_extras_download: () =>
            new Promise<null>((_, fail) => failers.push(() => fail(new Rejection("network unreachable")))),
        },
        { character: "real-golden", style: "chibi" },
      );
      const { page } = panel;
      if (row.present.length > 0) await page.getByRole("button", { name: "ดาวน์โหลด (~8 MB)" }).click();
      await until(() => expect(failers.length, row.name).toBeGreaterThan(0));
      await panel.emit("pet-extras-progress", { id: "golden", done: row.done, total: row.total });
      await shows(panel, ".roam-extras-line", `${th.roam.extras.title} กำลังดาวน์โหลด ${row.done}/${row.total}`);
      for (const fail of failers.splice(0)) fail();
      await shows(panel, ".roam-chibi-line", row.chibiLine);
      await until(async () => expect(await page.locator(".roam-extras-line").textContent(), row.name).toBe(row.row));
      await page.locator(".roam-extras-row button").waitFor();
    }
  });

  it("asks for the extras index once while offline, then again only after a pause that doubles", async () => {
    let have: string[] = [];
    const panel = await openPanel(
      {
        pet_extras_index: () => {
          throw new Rejection("network unreachable");
        },
        pet_extras_have: () => have,
      },
      { character: "real-golden" },
    );
    const { page, native } = panel;
    const line = page.locator(".roam-extras-line");
    await page.getByText(`${th.roam.extras.title} 52 ท่า (หาว ยืดตัว ขยิบตา …)`).waitFor();
    // Each step lets the panel draw again (the store announces one file more or less), then
    // tells how often the index was asked.
    const after = async (ms: number) => {
      await page.clock.runFor(ms);
      const before = await line.textContent();
      have = have.length === 0 ? ["golden-sit~yawn.webp"] : [];
      await panel.emit("pet-extras-changed", "golden");
      await expect.poll(() => line.textContent()).not.toBe(before);
      return native.callsOf("pet_extras_index").length;
    };
    const seen = [await after(0), await after(10_000), await after(21_000), await after(30_000), await after(31_000), await after(119_000), await after(2_000)];
    expect(seen).toEqual([1, 1, 2, 2, 3, 3, 4]);
  });

  it("downloads the chibi look by itself, reports an offline failure and retries on request", async () => {
    let online = false;
    let present: string[] = [];
    const chibi = ["sit", "look", "walk", "sleep", "play"].map((pose) => `korat-${pose}~chibi.webp`);
    const panel = await openPanel(
      {
        pet_extras_have: () => present,
        pet_extras_download: (args) => {
          if (!online) throw new Rejection("pet_network");
          present = args.files as string[];
          return null;
        },
      },
      { character: "real-korat", style: "chibi" },
    );
    const { page } = panel;
    await page.getByText(th.roam.chibi.failed).waitFor();
    expect(panel.native.callsOf("pet_extras_download").map((c) => c.args)).toEqual([{ id: "korat", files: chibi }]);
    online = true;
    await page.getByRole("button", { name: th.roam.chibi.retry }).click();
    await shows(panel, ".roam-chibi-line", null);
    expect(panel.native.callsOf("pet_extras_download")).toHaveLength(2);
    // The breed now has files on this computer, as the store announces, so they can be removed.
    await panel.emit("pet-extras-changed", "korat");
    await openMore(panel);
    await page.getByRole("button", { name: th.roam.extras.remove }).click();
    await until(() => expect(panel.native.callsOf("pet_extras_remove").map((c) => c.args)).toEqual([{ id: "korat" }]));
  });
});

const LOOK = { body: "", accent: "", accessories: [], name: "", pixels: [], face: [2, 4] };

function snapshot(overrides: { usage_ms?: number; usage_count?: number; level?: number; percent?: number } = {}) {
  return {
    pet: { id: "pet-1", name: "ก้อน", buddy: "mic", style: { ...LOOK, name: "ก้อน" }, level: overrides.level ?? 3 },
    progress: {
      usage_ms: overrides.usage_ms ?? 61_000,
      usage_count: overrides.usage_count ?? 3,
      level: overrides.level ?? 3,
      level_progress_percent: overrides.percent ?? 101,
      discoveries: [{ id: "d1", kind: "first", title_th: "\u200bพูดครั้งแรก\u0007", title_en: "First words", earned_at: "2026-01-10T03:00:00Z" }],
    },
    social: {
      available: true, enabled: true, verified: true, code: "ABCD1234EFGH",
      friends: [{ id: "f1", name: '<b>B</b>', buddy: "cat", style: { ...LOOK, name: '<b>B</b>' }, level: 2 }],
      incoming: [{ id: "r1", pet: null, expires_at: "2026-01-20T00:00:00Z" }],
      outgoing: [], waves: [], blocked: [],
    },
    server_day: "2026-01-15",
  };
}

describe("the buddy garden", () => {
  const dialog = (panel: Panel) => panel.page.locator("dialog.garden-dialog");

  it("shows the service's figures, friends' names as text, and sends a cleaned request", async () => {
    const panel = await openPanel({
      pet_companion_action: (args) => {
        expect(args).toEqual({ action: "request", payload: { code: "ABCDEF123456" } });
        return snapshot();
      },
    });
    await openGarden(panel);
    await dialog(panel).getByText("1 นาที 1 วินาที").waitFor();
    const text = await dialog(panel).innerText();
    expect(text).toContain("3 ครั้ง");
    expect(text).toContain("พูดครั้งแรก");
    expect(text).toContain("พบเมื่อ 10 ม.ค.");
    // Level progress above 100 hides the bar.
    expect(await dialog(panel).locator("progress").count()).toBe(0);
    // The friend's name is a string on the card, never markup.
    const card = dialog(panel).locator("[data-friend=f1] .garden-name");
    expect(await card.textContent()).toBe("<b>B</b>");
    expect(await dialog(panel).locator("[data-friend=f1] b").count()).toBe(0);
    // A request without its pet reads as the default name, with nothing to block or report.
    const request = dialog(panel).locator("[data-request=r1]");
    expect(await request.locator(".garden-name").textContent()).toBe(th.pet.defaultName);
    expect(await request.getByRole("button", { name: th.pet.block }).count()).toBe(0);

    const field = dialog(panel).getByRole("textbox", { name: th.pet.requestLabel });
    const send = dialog(panel).getByRole("button", { name: th.pet.request });
    await field.pressSequentially("ab-cd ef12 34");
    expect(await field.inputValue()).toBe("ABCDEF1234");
    expect(await send.isDisabled()).toBe(true);
    await field.pressSequentially("5 6 7 8");
    expect(await field.inputValue()).toBe("ABCDEF123456");
    await send.click();
    await dialog(panel).getByText(th.pet.success.request).waitFor();
    expect(await field.inputValue()).toBe("");
  });

  it("handles each error group and shows growth for eight seconds", async () => {
    const answers: (() => unknown)[] = [];
    let current = snapshot();
    const panel = await openPanel({
      get_pet_companion: () => (answers.shift() ?? (() => current))(),
    });
    const { page } = panel;
    await openGarden(panel);
    await dialog(panel).getByText(th.pet.code).waitFor();
    const refresh = dialog(panel).getByRole("button", { name: th.pet.refresh });

    const fail = (code: string) => () => {
      throw new Rejection(code);
    };
    // Not known: offline. The last view stays, every action waits.
    answers.push(fail("socket closed"));
    await refresh.click();
    await dialog(panel).getByText(th.pet.lastView).waitFor();
    await dialog(panel).getByText(th.pet.errors.pet_network).waitFor();
    expect(await dialog(panel).getByRole("button", { name: th.pet.copyCode }).isDisabled()).toBe(true);
    // A feature error keeps the growth and empties the friend side.
    answers.push(fail("pet_disabled"));
    await refresh.click();
    await dialog(panel).getByText(th.pet.errors.pet_disabled).waitFor();
    await dialog(panel).getByText("1 นาที 1 วินาที").waitFor();
    expect(await dialog(panel).locator("[data-friend]").count()).toBe(0);
    // A sign-in error drops the snapshot.
    answers.push(fail("unauthorized"));
    await refresh.click();
    await dialog(panel).getByText(th.pet.errors.unauthorized).waitFor();
    expect(await dialog(panel).locator(".garden-body").count()).toBe(0);

    // Back again: the first snapshot shows no moment; a dictation that grew the buddy does.
    await dialog(panel).getByRole("button", { name: th.pet.retry }).click();
    await dialog(panel).locator(".garden-body").waitFor();
    current = snapshot({ usage_count: 4, usage_ms: 65_000, level: 4 });
    await panel.emit("stats-changed", null);
    await dialog(panel).getByText("เลเวล 4 แล้ว! ขอบคุณที่โตไปด้วยกัน").waitFor();
    await page.clock.runFor(8_000);
    await dialog(panel).getByText("เลเวล 4 แล้ว! ขอบคุณที่โตไปด้วยกัน").waitFor({ state: "detached" });

    await dialog(panel).getByRole("button", { name: th.pet.close }).click();
    await dialog(panel).waitFor({ state: "detached" });
  });

  it("opens on the sign-in error without an account, or on the offline text when the service is out of reach", async () => {
    for (const [online, text] of [
      [true, th.pet.errors.logged_out],
      [false, th.pet.errors.pet_network],
    ] as const) {
      const panel = await openPanel({ get_account: () => ({ me: null, online }) });
      await until(() => expect(panel.native.callsOf("get_account").length).toBeGreaterThan(0));
      await panel.page.getByRole("button", { name: th.pet.open }).click();
      await dialog(panel).getByText(text).waitFor();
      expect(panel.native.callsOf("get_pet_companion")).toHaveLength(0);
    }
  });
});
