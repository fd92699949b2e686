import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { MAIN_PAGE, PageHarness, type OpenOptions } from "../harness";
import { afterRender, readyApp, settingsRecord } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

/** 15 January 2026, 23:59:30 in Bangkok. */
const BEFORE_MIDNIGHT = Date.parse("2026-01-15T23:59:30+07:00");

interface Row {
  id: number;
  timestamp: number;
  transcription_text: string;
  post_processed_text?: string | null;
  post_process_prompt?: string | null;
  post_process_requested?: boolean;
}

function entry(row: Row) {
  return { file_name: `${row.id}.wav`, saved: false, title: "", post_processed_text: null, post_process_prompt: null, post_process_requested: false, ...row };
}

const seconds = (iso: string) => Date.parse(iso) / 1000;

function summary(overrides: Record<string, unknown> = {}) {
  return { words: 1234, dictations: 10, wpm: 120, saved_secs: 600, speak_ms: 60_000, streak: 1, days: [{ day: "2026-01-15", words: 40 }], ...overrides };
}

function homeCommands(rows: Row[], overrides: CommandTable = {}): CommandTable {
  return readyApp({
    get_history_entries: () => ({ entries: rows.map(entry), has_more: false }),
    get_retry_queue: () => [],
    get_recovery_status: () => ({ active: 0, pending: 0, failed: 0, blocked: 0, expires_at: null }),
    get_dictation_summary: () => summary(),
    get_pet_roam_status: () => ({ supported: false, roaming: false, off: null, no_room: null, hidden: null, mic_rule: true, hook_claude: "", hook_codex: "", hook_seen: false }),
    ...overrides,
  });
}

async function openHome(commands: CommandTable, options: OpenOptions = {}) {
  const opened = await harness.open(MAIN_PAGE, { commands, ...options });
  await opened.page.locator(".home-page").waitFor();
  await opened.page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: harness.origin });
  return opened;
}

describe("the history list", () => {
  it("drops yesterday's rows from the default view at the first redraw after midnight", async () => {
    const rows = [
      { id: 2, timestamp: seconds("2026-01-15T23:00:00+07:00"), transcription_text: "ส่งรายงานก่อนเที่ยง" },
      { id: 1, timestamp: seconds("2026-01-14T10:00:00+07:00"), transcription_text: "เมื่อวานนี้" },
    ];
    const { page, emit } = await openHome(homeCommands(rows), { now: BEFORE_MIDNIGHT });
    const texts = page.locator(".history-row-text");
    await expect.poll(() => texts.allTextContents()).toEqual(["ส่งรายงานก่อนเที่ยง"]);
    // Thai dates here keep the Buddhist era: 2026 is 2569.
    expect(await page.locator(".history-row-time").first().textContent()).toBe("15 มกราคม 2569 เวลา 23:00");

    await page.clock.runFor(60_000);
    await emit("retry-queue-event", { items: [] });
    await expect.poll(() => texts.count()).toBe(0);
    expect(await page.locator(".home-history-empty").textContent()).toBe("วันนี้ยังไม่ได้พูดเลย กด ⌥ ขวา ค้างแล้วพูด");
    await page.getByRole("button", { name: "ดูทั้ง 7 วัน →" }).click();
    await expect.poll(() => texts.allTextContents()).toEqual(["ส่งรายงานก่อนเที่ยง", "เมื่อวานนี้"]);
  });

  it("loads the next page when the list's end scrolls into view, and stops at the page that reaches yesterday", async () => {
    const today = seconds("2026-01-15T08:00:00+07:00");
    // Ids 90 to 31 are today's; 30 and below are yesterday's.
    const row = (id: number) => ({ id, timestamp: id > 30 ? today + id : today - 86_400, transcription_text: `แถวที่ ${id}` });
    const pageFrom = (top: number) => ({ entries: Array.from({ length: 30 }, (_, i) => entry(row(top - i))), has_more: true });
    const { page, native, emit } = await openHome(
      homeCommands([], { get_history_entries: (args) => pageFrom((args as { cursor: number | null }).cursor === null ? 90 : (args as { cursor: number }).cursor - 1) }),
    );
    const cursors = () => native.callsOf("get_history_entries").map((call) => (call.args as { cursor: number | null }).cursor);
    await expect.poll(() => page.locator(".history-row").count()).toBe(30);
    expect(cursors()).toEqual([null]);

    await page.locator(".home-history-marker").scrollIntoViewIfNeeded();
    await expect.poll(() => page.locator(".history-row").count()).toBe(60);
    await page.locator(".home-history-marker").scrollIntoViewIfNeeded();
    await expect.poll(cursors).toEqual([null, 61, 31]);
    // The third page reached yesterday: a redraw with the end in view asks for no more.
    await emit("retry-queue-event", { items: [] });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(cursors()).toEqual([null, 61, 31]);
  });

  it("shows markup in a dictation as text, and search hits in <mark>", async () => {
    const markup = '<b>ตัวหนา</b><img src=x onerror="alert(1)">';
    const { page, native } = await openHome(
      homeCommands([{ id: 5, timestamp: seconds("2026-01-15T08:00:00+07:00"), transcription_text: markup }], {
        search_history_entries: () => [entry({ id: 5, timestamp: seconds("2026-01-15T08:00:00+07:00"), transcription_text: markup })],
      }),
    );
    const text = page.locator(".history-row-text");
    await expect.poll(() => text.textContent()).toBe(markup);
    expect(await page.locator(".history-row-text b, .history-row-text img").count()).toBe(0);

    await page.getByRole("searchbox").fill("ตัวหนา");
    await page.clock.runFor(200);
    await expect.poll(() => page.locator(".history-row-text mark").allTextContents()).toEqual(["ตัวหนา"]);
    expect(await text.textContent()).toBe(markup);
    expect(native.callsOf("search_history_entries").map((call) => call.args)).toEqual([{ query: "ตัวหนา" }]);
  });

  it("drops a search answer started before the loaded rows changed, and shows the next one", async () => {
    const at = seconds("2026-01-15T08:00:00+07:00");
    const answers: ((found: unknown) => void)[] = [];
    const { page, native, emit } = await openHome(
      homeCommands([{ id: 5, timestamp: at, transcription_text: "ส่งรายงานเช้านี้" }], {
        search_history_entries: () => new Promise((found) => answers.push(found)),
      }),
    );
    const texts = page.locator(".history-row-text");
    await expect.poll(() => texts.allTextContents()).toEqual(["ส่งรายงานเช้านี้"]);
    await page.getByRole("searchbox").fill("รายงาน");
    await page.clock.runFor(200);
    await expect.poll(() => native.callsOf("search_history_entries").length).toBe(1);

    // A dictation lands while the first search runs; its answer cannot know about it.
    await emit("history-update-payload", { action: "added", entry: entry({ id: 6, timestamp: at + 60, transcription_text: "รายงานฉบับใหม่" }) });
    answers[0]([entry({ id: 5, timestamp: at, transcription_text: "ส่งรายงานเช้านี้" })]);
    await afterRender(page);
    expect(await texts.count()).toBe(0);
    expect(await page.locator(".home-history-empty").textContent()).toBe("กำลังโหลดประวัติ…");

    await page.clock.runFor(200);
    await expect.poll(() => native.callsOf("search_history_entries").length).toBe(2);
    answers[1]([entry({ id: 6, timestamp: at + 60, transcription_text: "รายงานฉบับใหม่" }), entry({ id: 5, timestamp: at, transcription_text: "ส่งรายงานเช้านี้" })]);
    await expect.poll(() => texts.allTextContents()).toEqual(["รายงานฉบับใหม่", "ส่งรายงานเช้านี้"]);
  });

  it("copies the text before cleanup even when the usage event cannot be recorded", async () => {
    const { page, native, pageErrors } = await openHome(
      homeCommands(
        [
          {
            id: 7,
            timestamp: seconds("2026-01-15T08:00:00+07:00"),
            transcription_text: "เอ่อ ส่งงานพรุ่งนี้",
            post_processed_text: "ส่งงานพรุ่งนี้",
            post_process_requested: true,
          },
        ],
        {
          track_event: () => {
            throw new Rejection("telemetry_unavailable");
          },
        },
      ),
    );
    await page.getByRole("button", { name: "คัดลอกแบบดิบ" }).click();
    await expect.poll(() => native.callsOf("track_event").map((call) => call.args.event)).toEqual([{ name: "raw_copy" }]);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("เอ่อ ส่งงานพรุ่งนี้");
    // The failed record is logged, not left as an unhandled rejection: a later page task sees none.
    await page.evaluate(() => new Promise((done) => requestIdleCallback(done)));
    expect(pageErrors).toEqual([]);
  });

  it("saves a fix on a selection to the dictionary first, then to the row", async () => {
    const text = "นัดประชุมกับคุณสมชายพรุ่งนี้";
    const order: string[] = [];
    const { page, native } = await openHome(
      homeCommands([{ id: 9, timestamp: seconds("2026-01-15T08:00:00+07:00"), transcription_text: text }], {
        get_account: () => ({ online: true, me: { now: "", min_version: "0.0.0", dictionary: [] } }),
        save_dictionary: () => {
          order.push("save_dictionary");
          return null;
        },
        set_history_entry_text: () => {
          order.push("set_history_entry_text");
          return null;
        },
      }),
    );
    const row = page.locator(".history-row");
    await row.locator(".history-row-text").waitFor();
    // Select "สมชาย" in the row's text, as a drag would.
    await page.evaluate((word) => {
      const node = document.querySelector(".history-row-text")!.firstChild!;
      const at = node.textContent!.indexOf(word);
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + word.length);
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
    }, "สมชาย");
    await row.getByRole("button", { name: "แก้คำ" }).click();
    expect(await row.getByRole("textbox", { name: "คำที่ผิด" }).inputValue()).toBe("สมชาย");
    await row.getByRole("textbox", { name: "คำที่ถูก" }).fill("สมชัย");
    await row.getByRole("button", { name: "บันทึก" }).click();

    await expect.poll(() => page.locator(".toast-title").allTextContents()).toContain("เพิ่ม “สมชัย” ในคำของฉันแล้ว ครั้งหน้าจะถอดถูก");
    expect(order).toEqual(["save_dictionary", "set_history_entry_text"]);
    expect(native.callsOf("save_dictionary")[0].args).toEqual({ dictionary: [{ term: "สมชัย", heard: ["สมชาย"] }] });
    expect(native.callsOf("set_history_entry_text")[0].args).toEqual({ id: 9, text: "นัดประชุมกับคุณสมชัยพรุ่งนี้" });
    expect(await page.locator(".fix-form").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("fix-9");
  });

  it("keeps a text of 20,001 code points out of the notes and says why", async () => {
    const long = "ก".repeat(19_999) + "😀😀";
    const { page, native } = await openHome(
      homeCommands([{ id: 3, timestamp: seconds("2026-01-15T08:00:00+07:00"), transcription_text: long }], {
        notes_create: () => ({ id: "n", text: "", pinned: false, created_at: 0, updated_at: 0 }),
      }),
    );
    await page.getByRole("button", { name: "เก็บเป็นโน้ต" }).click();
    await expect.poll(() => page.locator(".toast-title").allTextContents()).toEqual([
      "ยาวเกินกว่าจะเก็บเป็นโน้ต (สูงสุด 20,000 ตัวอักษร) — คัดลอกไปแทนนะ",
    ]);
    expect(native.callsOf("notes_create")).toHaveLength(0);
  });

  it("keeps a retry queue the native side sent over the first read that answered after it", async () => {
    let release: (items: unknown) => void = () => undefined;
    const today = seconds("2026-01-15T08:00:00+07:00");
    const { page, native, emit } = await openHome(
      homeCommands([{ id: 7, timestamp: today, transcription_text: "" }], { get_retry_queue: () => new Promise((resolve) => (release = resolve)) }),
    );
    const time = page.locator(".history-row-time");
    await expect.poll(() => time.textContent()).toBe("15 มกราคม 2569 เวลา 08:00 · ถอดเสียงไม่สำเร็จ");
    await expect.poll(() => native.callsOf("get_retry_queue").length).toBe(1);

    const queued = { id: "q", retry_of: null, app_bundle_id: null, recorded_at: today, attempts: 0, next_at: today + 60, history_id: 7, last_error: null };
    await emit("retry-queue-event", { items: [queued] });
    await expect.poll(() => time.textContent()).toBe("15 มกราคม 2569 เวลา 08:00 · ⏳ รอถอดเสียง");
    // The read was asked before the event was sent: its empty answer is older.
    release([]);
    await afterRender(page);
    expect(await time.textContent()).toBe("15 มกราคม 2569 เวลา 08:00 · ⏳ รอถอดเสียง");
  });
});

describe("the header's buddy", () => {
  const cases: [string, Record<string, unknown>, string][] = [
    ["a chosen real pet sits still at 56 px", { pet_roam: { character: "real-beagle" } }, "pet beagle-sit 56px"],
    ["with the pet kept out of the capsule, the capsule's buddy", { pet_roam: { character: "real-beagle", buddy: false } }, "mascot"],
    ["no real pet chosen, the capsule's buddy", { pet_roam: { character: "" } }, "mascot"],
    ["the classic capsule, no figure", { overlay_mascot: "classic", pet_roam: { character: "real-beagle" } }, "none"],
  ];
  it.each(cases)("%s", async (_, settings, expected) => {
    const { page } = await openHome(homeCommands([], { get_app_settings: () => settingsRecord(settings) }));
    await page.locator(".home-greeting").waitFor();
    const shown = await page.evaluate(() => {
      const buddy = document.querySelector(".home-buddy");
      const pet = buddy?.querySelector<HTMLElement>(".preal");
      if (pet) return `pet ${/\/([a-z]+-sit)[-.][^/]*$/.exec(pet.style.backgroundImage.replace(/["()]/g, ""))?.[1]} ${pet.style.width}${pet.classList.contains("preal-run") ? " moving" : ""}`;
      return buddy?.querySelector(".msprite") ? "mascot" : buddy ? "empty" : "none";
    });
    expect(shown).toBe(expected);
  });

  it("leaves nothing animating on the idle page between blinks", async () => {
    const { page } = await openHome(homeCommands([]), { reducedMotion: "no-preference" });
    await page.locator(".home-buddy .msprite.blink").waitFor();
    await page.locator(".home-stats, .history-empty, .home-page").first().waitFor();
    await page.clock.runFor(1000);
    // An endless animation keeps the web view painting for as long as the window shows.
    const endless = await page.evaluate(() =>
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().iterations === Infinity)
        .map((animation) => (animation as CSSAnimation).animationName ?? "script"),
    );
    expect(endless).toEqual([]);
  });

  it("asks for nothing but the buddy's blink while it idles in view", async () => {
    const { page } = await openHome(homeCommands([]), { reducedMotion: "no-preference" });
    await page.locator(".home-buddy .msprite.blink").waitFor();
    await page.locator(".home-stats, .history-empty, .home-page").first().waitFor();
    await page.clock.runFor(1000);
    // Each timer or frame asked for, and each change to the page, wakes the web view and the
    // shell behind it; only the blink's own two steps may come between two blinks.
    await page.evaluate(() => {
      const asked: string[] = ((window as unknown as { asked: string[] }).asked = []);
      const { setTimeout: later, setInterval: every, requestAnimationFrame: frame } = window;
      window.setTimeout = ((run: TimerHandler, ms?: number, ...rest: unknown[]) => {
        asked.push(`timeout ${ms ?? 0}`);
        return later(run, ms, ...rest);
      }) as typeof window.setTimeout;
      window.setInterval = ((run: TimerHandler, ms?: number, ...rest: unknown[]) => {
        asked.push(`interval ${ms ?? 0}`);
        return every(run, ms, ...rest);
      }) as typeof window.setInterval;
      window.requestAnimationFrame = (run) => {
        asked.push("frame");
        return frame(run);
      };
      new MutationObserver((changes) => {
        for (const change of changes) {
          const target = change.target as Element;
          asked.push(`${change.type} ${target.classList?.contains("msprite") ? "sprite" : target.nodeName} ${change.attributeName ?? ""}`.trim());
        }
      }).observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
    });
    await page.clock.runFor(2 * 3400);
    const asked = await page.evaluate(() => (window as unknown as { asked: string[] }).asked);
    // Two periods: two blinks, each shutting and opening the eyes, give or take one step at an end.
    const counts: Record<string, number> = {};
    for (const what of asked) counts[what] = (counts[what] ?? 0) + 1;
    expect(Object.keys(counts).sort()).toEqual(["attributes sprite class", "timeout 120", "timeout 3280"]);
    expect(counts["attributes sprite class"]).toBeGreaterThanOrEqual(3);
    expect(counts["attributes sprite class"]).toBeLessThanOrEqual(5);
  });
});

describe("the stats card", () => {
  it("writes the streak in days byte for byte, and the goal from local storage", async () => {
    const { page } = await openHome(
      homeCommands([], { get_dictation_summary: () => summary({ streak: 3, days: [{ day: "2026-01-14", words: 500 }, { day: "2026-01-15", words: 120 }] }) }),
    );
    await expect.poll(() => page.locator(".home-stats-tile dd").allTextContents()).toEqual(["1,234", "120", "3 วัน", "~10 นาที"]);
    await page.evaluate(() => localStorage.setItem("mirn.stats.dailyGoal", "300"));
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => page.locator(".home-goal-line").textContent()).toBe("อีก 180 คำจะถึงเป้าวันนี้ (300 คำ)");
    expect(await page.getByRole("progressbar", { name: "เป้าคำของวันนี้" }).getAttribute("aria-valuenow")).toBe("40");
  });
});

describe("the recovery center", () => {
  it("follows a retry of three from working to done, and adds its report to the draft once", async () => {
    let pending = 3;
    let blocked = 0;
    const { page, native, emit } = await openHome(
      homeCommands([], {
        get_recovery_status: () => ({ active: 0, pending, failed: 0, blocked, expires_at: seconds("2026-01-16T08:00:00+07:00") }),
        retry_queue_now: () => null,
      }),
    );
    const card = page.getByRole("region", { name: "ศูนย์กู้ข้อความ" });
    await expect.poll(() => card.locator(".recovery-pending").textContent()).toBe("มี 3 รายการรอกู้ข้อความ");
    await card.getByRole("button", { name: "ลองกู้ตอนนี้" }).click();
    await expect.poll(() => card.getByRole("status").last().textContent()).toBe("กำลังลองใหม่ — ส่งเสียงไปถอดอยู่");

    pending = 2;
    await emit("retry-queue-event", { items: [] });
    await expect.poll(() => card.getByRole("status").last().textContent()).toBe("กู้ได้ 1 เหลือ 2 — ข้อความที่กู้ได้อยู่ในประวัติ");
    pending = 0;
    await page.clock.runFor(3_000);
    await expect.poll(() => card.getByRole("status").textContent()).toBe("กู้ครบทั้ง 3 รายการแล้ว ข้อความอยู่ในประวัติ พร้อมคัดลอก");
    await card.getByRole("button", { name: "ปิด" }).click();
    await expect.poll(() => card.count()).toBe(0);
    expect(native.callsOf("retry_queue_now")).toHaveLength(1);

    // Every item left is one the queue stopped: the report is the only way on, and counts once.
    pending = 2;
    blocked = 2;
    await emit("retry-queue-event", { items: [] });
    const report = card.getByRole("button", { name: "บอกทีมมิรน" });
    expect(await card.getByRole("button", { name: "ลองกู้ตอนนี้" }).count()).toBe(0);
    expect(await report.getAttribute("class")).toContain("btn-primary");
    for (let press = 0; press < 2; press += 1) {
      await report.click();
      await expect.poll(() => page.locator("[data-page]").getAttribute("data-page")).toBe("help");
      await emit("navigate", "home");
    }
    const draft = await page.evaluate(() => JSON.parse(localStorage.getItem("mirn.feedback.draft")!) as { kind: string; message: string });
    expect(draft.kind).toBe("bug");
    expect(draft.message).toBe("รายงานจากศูนย์กู้ข้อความ: มิรนหยุดลองใหม่ 2 รายการ (รออยู่ทั้งหมด 2) เสียงชุดแรกหมดอายุ: 16 ม.ค. 08:00 ไม่ได้แนบเสียงหรือข้อความไปด้วย");
  });

  it("leaves the page alone on a 15-second read that says the same, and redraws it when the answer or the hour's mark changes", async () => {
    let pending = 2;
    let expires: number | null = null;
    const { page, native } = await openHome(
      homeCommands([], { get_recovery_status: () => ({ active: 0, pending, failed: 0, blocked: 0, expires_at: expires }) }),
    );
    // From here the page's time moves only by the test's steps. The earliest audio expires an
    // hour and 75 s later: the reads of the first 45 s find it more than an hour away, one
    // of the four after them finds it within the hour.
    const start = (await page.evaluate(() => Date.now())) + 1_000;
    expires = (start + 3_600_000 + 75_000) / 1000;
    await page.clock.pauseAt(start);
    const card = page.getByRole("region", { name: "ศูนย์กู้ข้อความ" });
    const expiryLine = card.locator(".recovery-note, .recovery-red").last();
    await page.clock.runFor(15_000);
    await expect.poll(() => expiryLine.getAttribute("class")).toBe("recovery-note");
    const reads = native.callsOf("get_recovery_status").length;
    // A render, even one that changes nothing, asks React's scheduler for a task through a
    // message port: in WebKit that wakes the network process as well as the web process.
    await page.evaluate(() => {
      const seen: string[] = [];
      const post = MessagePort.prototype.postMessage;
      MessagePort.prototype.postMessage = function (this: MessagePort, ...args: Parameters<MessagePort["postMessage"]>) {
        // The test's clock runs each due timer through a port of its own.
        if (!new Error().stack?.includes("ClockController")) seen.push("task");
        return post.apply(this, args);
      } as typeof post;
      const changes = new MutationObserver((records) => {
        for (const record of records) {
          const target = record.target as Element;
          if (!target.classList?.contains("msprite")) seen.push(`${record.type} ${target.nodeName}`);
        }
      });
      changes.observe(document, { subtree: true, attributes: true, childList: true, characterData: true });
      (window as unknown as { stopWatching: () => string[] }).stopWatching = () => {
        MessagePort.prototype.postMessage = post;
        changes.disconnect();
        return seen;
      };
    });
    await page.clock.runFor(30_000);
    await expect.poll(() => native.callsOf("get_recovery_status").length).toBe(reads + 2);
    // The answers came before this call, and what the page did with them ran before it too.
    expect(await page.evaluate(() => (window as unknown as { stopWatching: () => string[] }).stopWatching())).toEqual([]);

    await page.clock.runFor(60_000);
    await expect.poll(() => expiryLine.getAttribute("class")).toBe("recovery-red");
    pending = 1;
    await page.clock.runFor(15_000);
    await expect.poll(() => card.locator(".recovery-pending").textContent()).toBe("มี 1 รายการรอกู้ข้อความ");
  });

  it("shows a retry with nothing recovered for 60 s as stalled, and a later recovery on the 15-second read", async () => {
    let pending = 3;
    const { page } = await openHome(
      homeCommands([], {
        get_recovery_status: () => ({ active: 0, pending, failed: 0, blocked: 0, expires_at: null }),
        retry_queue_now: () => null,
      }),
    );
    const card = page.getByRole("region", { name: "ศูนย์กู้ข้อความ" });
    const runLine = () => card.getByRole("status").last().textContent();
    await expect.poll(() => card.locator(".recovery-pending").textContent()).toBe("มี 3 รายการรอกู้ข้อความ");
    // From here the page's time moves only by the test's steps.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);
    await card.getByRole("button", { name: "ลองกู้ตอนนี้" }).click();
    await expect.poll(runLine).toBe("กำลังลองใหม่ — ส่งเสียงไปถอดอยู่");
    await page.clock.runFor(57_000);
    await expect.poll(runLine).toBe("กำลังลองใหม่ — ส่งเสียงไปถอดอยู่");
    await page.clock.runFor(3_000);
    await expect.poll(runLine).toBe("ยังกู้ไม่ได้ (เหลือ 3) เน็ตหรือเซิร์ฟเวอร์อาจยังไม่พร้อม — มิรนจะลองต่อเอง และเสียงยังอยู่ในเครื่องนี้");

    pending = 1;
    await page.clock.runFor(15_000);
    await expect.poll(runLine).toBe("กู้ได้ 2 เหลือ 1 — ข้อความที่กู้ได้อยู่ในประวัติ");
  });
});
