// The My words page on the production build, in Thai: the word list with its import, the
// learned fixes, and the snippets editor with its transfer panel.
import { afterAll, afterEach, beforeAll, expect, it } from "vitest";
import { Rejection, type CommandTable } from "../fake-native";
import { MAIN_PAGE, PageHarness } from "../harness";
import { choose, readyApp } from "./fixtures";

const harness = new PageHarness();
beforeAll(() => harness.start());
afterAll(() => harness.stop());
afterEach(() => harness.finish());

interface Entry {
  term: string;
  heard?: string[];
}

/** An online account whose list the service replaces on every save. */
function account(initial: Entry[]) {
  let dictionary = initial;
  const commands: CommandTable = {
    get_account: () => ({ me: { now: "2026-01-15T02:00:00Z", email: "user@example.com", dictionary, min_version: "0.0.0" }, online: true }),
    save_dictionary: (args) => {
      dictionary = args.dictionary as Entry[];
      return null;
    },
  };
  return { commands, saved: () => dictionary };
}

async function openWords(commands: CommandTable) {
  const opened = await harness.open(MAIN_PAGE, {
    commands: readyApp({ snippets_list: () => [], learn_list: () => [], ...commands }),
  });
  await opened.page.getByRole("navigation").waitFor();
  await opened.page.locator("button[data-route=words]").click();
  await opened.page.locator("[data-page=words]").waitFor();
  return opened;
}

it("refuses a merge after the list changed since the preview, and merges a fresh one", async () => {
  const service = account([{ term: "Canva", heard: ["แคนวา"] }]);
  const { page, native } = await openWords(service.commands);
  const terms = page.getByRole("textbox", { name: "คำที่ถูก" });
  await expect.poll(() => terms.count()).toBe(1);
  await page.getByText("นำเข้า / สำรองคำของฉัน").click();
  const importText = page.getByRole("textbox", { name: "ข้อความที่จะนำเข้า" });
  await importText.fill(JSON.stringify({ format: "mirn-dictionary", version: 1, entries: [{ term: "Figma", heard: ["ฟิกม่า"] }] }));
  await page.getByRole("button", { name: "ดูตัวอย่างก่อนรวม" }).click();
  expect(await page.locator(".transfer-preview p").textContent()).toBe("ใหม่ 1 · ตรงกับที่มี 0 · รวม 2 คำ");
  expect(await page.locator(".transfer-list li").allTextContents()).toEqual(["Canva → แคนวา", "Figma → ฟิกม่า"]);

  await terms.first().fill("Canva Pro");
  await page.getByRole("button", { name: "รวมเข้ารายการ" }).click();
  expect(await page.locator(".transfer .editor-error").textContent()).toBe("คำของฉันเปลี่ยนไปหลังดูตัวอย่าง ดูตัวอย่างใหม่ก่อนรวม");
  expect(await terms.count()).toBe(1);
  expect(await page.getByRole("button", { name: "รวมเข้ารายการ" }).count()).toBe(0);

  await page.getByRole("button", { name: "ดูตัวอย่างก่อนรวม" }).click();
  await page.getByRole("button", { name: "รวมเข้ารายการ" }).click();
  await expect.poll(() => terms.count()).toBe(2);
  await page.getByRole("button", { name: "บันทึก", exact: true }).first().click();
  await expect.poll(() => native.callsOf("save_dictionary").length).toBe(1);
  expect(service.saved()).toEqual([
    { term: "Canva Pro", heard: ["แคนวา"] },
    { term: "Figma", heard: ["ฟิกม่า"] },
  ]);
  await expect.poll(() => page.locator(".toast-title").allTextContents()).toContain("บันทึกแล้ว — ใช้ได้ตั้งแต่ครั้งที่พูดถัดไป");
}, 90_000);

it("keeps the draft when the account cannot be read after a save, and the next save keeps the new word", async () => {
  const service = account([{ term: "Canva" }]);
  let reads = 0;
  let failing = false;
  const { page, native } = await openWords({
    ...service.commands,
    get_account: (args, call) => {
      reads += 1;
      if (failing) throw new Rejection("network");
      return service.commands.get_account(args, call);
    },
  });
  const terms = page.getByRole("textbox", { name: "คำที่ถูก" });
  const toasts = () => page.locator(".toast-title").allTextContents();
  await expect.poll(() => terms.count()).toBe(1);
  await page.getByRole("button", { name: "+ เพิ่มคำ", exact: true }).click();
  await terms.nth(1).fill("Figma");

  failing = true;
  const readsBefore = reads;
  await page.getByRole("button", { name: "บันทึก", exact: true }).first().click();
  await expect.poll(() => page.locator(".dict-editor > .editor-error").textContent()).toBe("บันทึกหรือโหลดใหม่ไม่สำเร็จ — ร่างยังอยู่ครบ ลองอีกครั้ง");
  expect(reads).toBe(readsBefore + 1);
  expect(await terms.evaluateAll((fields) => fields.map((field) => (field as HTMLInputElement).value))).toEqual(["Canva", "Figma"]);
  expect(await toasts()).toEqual([]);

  // The unsaved mark stays, so the next save sends the draft again rather than the old list.
  failing = false;
  await page.getByRole("button", { name: "บันทึก", exact: true }).first().click();
  await expect.poll(toasts).toEqual(["บันทึกแล้ว — ใช้ได้ตั้งแต่ครั้งที่พูดถัดไป"]);
  const sent = [
    { term: "Canva", heard: [] },
    { term: "Figma", heard: [] },
  ];
  expect(native.callsOf("save_dictionary").map((call) => call.args.dictionary)).toEqual([sent, sent]);
  expect(await page.locator(".dict-editor > .editor-error").count()).toBe(0);
  expect(await page.getByRole("button", { name: "บันทึก", exact: true }).count()).toBe(0);
});

it("drops the unsaved edits and shows the new list when another account signs in while editing", async () => {
  let me = { email: "user@example.com", dictionary: [{ term: "Canva" }] as Entry[] };
  const { page, native } = await openWords({
    get_account: () => ({ me: { now: "2026-01-15T02:00:00Z", min_version: "0.0.0", ...me }, online: true }),
  });
  const terms = page.getByRole("textbox", { name: "คำที่ถูก" });
  await expect.poll(() => terms.count()).toBe(1);
  await terms.first().fill("Canva Pro");
  await expect.poll(() => page.getByRole("button", { name: "บันทึก", exact: true }).count()).toBe(1);

  me = { email: "other@example.com", dictionary: [{ term: "Notion" }, { term: "Slack" }] };
  const reads = native.callsOf("get_account").length;
  // The holder reads the account again within 11 minutes.
  await page.clock.runFor(11 * 60_000);
  await expect.poll(() => native.callsOf("get_account").length).toBeGreaterThan(reads);
  await expect
    .poll(() => terms.evaluateAll((fields) => fields.map((field) => (field as HTMLInputElement).value)))
    .toEqual(["Notion", "Slack"]);
  expect(await page.getByRole("button", { name: "บันทึก", exact: true }).count()).toBe(0);
});

// Thai has no singular: one row to fix is counted like many.
it("blocks saving rows with problems and names how many to fix", async () => {
  const service = account([{ term: "Canva" }]);
  const { page, native } = await openWords(service.commands);
  const terms = page.getByRole("textbox", { name: "คำที่ถูก" });
  await expect.poll(() => terms.count()).toBe(1);
  await page.getByRole("button", { name: "+ เพิ่มคำ", exact: true }).click();
  await terms.nth(1).fill("canva");
  expect(await page.locator("#dict-problem-1").textContent()).toBe("มีคำนี้อยู่ข้างบนแล้ว ย้ายคำที่ได้ยินผิดไปไว้แถวนั้น แล้วลบแถวนี้");
  expect(await terms.nth(1).getAttribute("aria-invalid")).toBe("true");
  await page.getByRole("button", { name: "บันทึก", exact: true }).first().click();
  expect(await page.locator(".dict-editor > .editor-error").textContent()).toBe("แก้ 1 แถวที่มีกรอบสีแดงก่อน แล้วบันทึกอีกครั้ง");
  expect(native.callsOf("save_dictionary")).toHaveLength(0);
});

it("adds a learned fix to My words with an Undo, and dismisses one that can never be added", async () => {
  const service = account([]);
  let resolved: unknown[] = [];
  const { page, native } = await openWords({
    ...service.commands,
    learn_list: () => [
      { wrong: "แคนวา", right: "Canva" },
      { wrong: "<b>ไลน์</b>", right: "<b>ไลน์</b>โอเอ" },
    ],
    learn_resolve: (args) => {
      resolved = [...resolved, args];
      return null;
    },
  });
  const pairs = page.locator(".learn-pair");
  await expect.poll(() => pairs.allTextContents()).toEqual(["“แคนวา” → “Canva”", "“<b>ไลน์</b>” → “<b>ไลน์</b>โอเอ”"]);
  expect(await page.locator("[data-page=words] b").count()).toBe(0);

  await page.locator(".learn-item").nth(1).getByRole("button", { name: "เพิ่ม", exact: true }).click();
  await expect.poll(() => page.locator(".learn-list .editor-error").textContent()).toBe(
    "คำที่ผิดเป็นส่วนหนึ่งของคำที่ถูก — ถ้าแก้แบบนี้ คำที่ถูกอยู่แล้วจะเพี้ยนไปด้วย",
  );
  await expect.poll(() => pairs.count()).toBe(1);

  await page.locator(".learn-item").getByRole("button", { name: "เพิ่ม", exact: true }).click();
  await expect.poll(() => service.saved()).toEqual([{ term: "Canva", heard: ["แคนวา"] }]);
  await expect.poll(() => resolved).toEqual([
    { suggestion: { wrong: "<b>ไลน์</b>", right: "<b>ไลน์</b>โอเอ" }, accepted: false },
    { suggestion: { wrong: "แคนวา", right: "Canva" }, accepted: true },
  ]);
  await expect.poll(() => pairs.count()).toBe(0);
  const toast = page.locator(".toast", { hasText: "เพิ่ม “Canva” ในคำของฉันแล้ว" });
  await toast.getByRole("button", { name: "เลิกทำ" }).click();
  await expect.poll(() => service.saved()).toEqual([]);
  expect(native.callsOf("save_dictionary")).toHaveLength(2);
});

const SNIPPETS = [
  { trigger: "ที่อยู่", text: 'บ้านเลขที่ 5 "ซอยสุข"\nถนนสุขุมวิท, กรุงเทพ' },
  { trigger: "บัญชี", text: "<b>123-4-56789-0</b>" },
];

it("exports snippets as CSV with a quote and a line break, and that CSV imports back equal", async () => {
  const first = await openWords({ snippets_list: () => SNIPPETS });
  const page = first.page;
  await expect.poll(() => page.getByRole("textbox", { name: "คำลัด (ที่จะพูด)" }).count()).toBe(2);
  await page.getByText("ย้ายคำลัด (ส่งออก / นำเข้า)").click();
  await choose(page.locator(".snippets-editor"), "รูปแบบ", "CSV (เปิดใน Excel/Sheets ได้)");
  await page.getByRole("button", { name: "ส่งออกคำลัด" }).click();
  // A text area hands out its line ends as line feeds, which the import reads alike.
  const csv = await page.locator(".transfer-export").inputValue();
  expect(csv).toBe('trigger,text\n"ที่อยู่","บ้านเลขที่ 5 ""ซอยสุข""\nถนนสุขุมวิท, กรุงเทพ"\n"บัญชี","<b>123-4-56789-0</b>"');
  await harness.finish();

  const second = await openWords({ snippets_list: () => [], snippets_save: (args) => args.snippets });
  const other = second.page;
  await other.getByText("ย้ายคำลัด (ส่งออก / นำเข้า)").click();
  await expect.poll(() => other.locator(".snippets-editor .transfer-format button").isEnabled()).toBe(true);
  await choose(other.locator(".snippets-editor"), "รูปแบบ", "CSV (เปิดใน Excel/Sheets ได้)");
  await other.getByRole("textbox", { name: "คำลัดที่จะนำเข้า" }).fill(csv);
  await other.getByRole("button", { name: "ตรวจดูก่อน" }).click();
  expect(await other.locator(".snippets-editor .transfer-preview p").first().textContent()).toBe(
    "ใหม่ 2 · เหมือนที่มีแล้ว 0 · รวมหลังนำเข้า 2/100",
  );
  await other.getByRole("button", { name: "เพิ่ม 2 คำลัดลงในรายการ" }).click();
  await other.locator(".snippets-editor").getByRole("button", { name: "บันทึก", exact: true }).click();
  await expect.poll(() => second.native.callsOf("snippets_save").map((call) => call.args.snippets)).toEqual([SNIPPETS]);
  await expect.poll(() => other.locator(".toast-title").allTextContents()).toContain("บันทึกคำลัดแล้ว ใช้ได้เลย");
}, 90_000);

it("tells what a sentence would paste, showing markup as text, and names the store's refusal", async () => {
  const { page, native } = await openWords({
    snippets_list: () => SNIPPETS,
    snippets_save: () => {
      throw new Rejection("duplicate");
    },
  });
  const tryField = page.getByRole("textbox", { name: "ลองพิมพ์ประโยค" });
  await tryField.fill("บัญชี ครับ");
  const verdict = page.locator(".try-verdict");
  expect(await verdict.textContent()).toBe("พูดแบบนี้จะวาง “บัญชี”: <b>123-4-56789-0</b>");
  expect(await page.locator("[data-page=words] b").count()).toBe(0);
  await tryField.fill("ส่งเลขบัญชีให้หน่อย");
  expect(await verdict.textContent()).toBe("มี “บัญชี” อยู่ในประโยค แต่จะไม่วางให้ — พูดคำลัดคำเดียว");

  await page.getByRole("button", { name: "+ เพิ่มคำลัด" }).click();
  const text = page.getByRole("textbox", { name: "ข้อความที่จะวาง" }).nth(2);
  await text.fill("me@example.com");
  await page.getByRole("textbox", { name: "คำลัด (ที่จะพูด)" }).nth(2).fill("ที่อยู่นะครับ");
  expect(await page.locator("#snippet-problem-2").textContent()).toBe(
    "ซ้ำกับคำลัดแถว 1 “ที่อยู่” (ไม่นับช่องว่างและคำลงท้าย) เปลี่ยนคำลัดหรือลบแถวนี้ ไปที่แถวนั้น",
  );
  await page.getByRole("textbox", { name: "คำลัด (ที่จะพูด)" }).nth(2).fill("อีเมล");
  await text.fill("");
  // A row still being typed stays quiet until Save.
  expect(await page.locator("#snippet-problem-2").count()).toBe(0);
  const save = page.locator(".snippets-editor").getByRole("button", { name: "บันทึก", exact: true });
  await save.click();
  expect(await page.locator("#snippet-problem-2").textContent()).toBe("ใส่ข้อความที่จะวาง (ไม่เกิน 4,000 ตัวอักษร)");
  expect(await page.locator(".snippets-editor > .editor-error").textContent()).toBe("แก้ 1 แถวที่มีกรอบสีแดงก่อน แล้วบันทึกอีกครั้ง");
  expect(native.callsOf("snippets_save")).toHaveLength(0);

  await text.fill("me@example.com");
  await save.click();
  await expect.poll(() => page.locator(".snippets-editor > .editor-error").textContent()).toBe("มีคำลัดซ้ำกัน (ไม่นับช่องว่างและคำลงท้าย)");
  expect(native.callsOf("snippets_save")).toHaveLength(1);
}, 90_000);

it.each([
  {
    language: "th",
    kept: "คำลัด 1 คำต่อไปนี้มีอยู่แล้วแต่ข้อความต่างกัน ข้อความเดิมยังอยู่ ถ้าอยากใช้ข้อความใหม่ แก้ในรายการได้เลย:",
    add: "เพิ่ม 1 คำลัดลงในรายการ",
  },
  {
    language: "en",
    kept: "This snippet already exists with different text. Your current text stays; edit it in the list if you want the new one:",
    add: "Add 1 snippet to the list",
  },
])("counts one snippet of an import in the $language way", async ({ language, kept, add }) => {
  const { page } = await harness.open(MAIN_PAGE, {
    commands: readyApp({ snippets_list: () => SNIPPETS, learn_list: () => [] }, { app_language: language }),
  });
  await page.locator("button[data-route=words]").click();
  const transfer = page.locator(".snippets-editor .transfer");
  await expect.poll(() => page.locator(".snippets-editor .transfer-format button").isEnabled()).toBe(true);
  await transfer.locator("summary").click();
  const csv = language === "th" ? ["รูปแบบ", "CSV (เปิดใน Excel/Sheets ได้)"] : ["Format", "CSV (opens in Excel/Sheets)"];
  await choose(transfer, csv[0], csv[1]);
  await transfer.locator("textarea.transfer-text:not(.transfer-export)").fill("trigger,text\nบัญชี,000-0\nอีเมล,me@example.com");
  // The check button leads the row under the import field.
  await transfer.locator(".editor-actions").nth(1).locator("button").first().click();
  await transfer.locator(".transfer-kept").waitFor();
  expect(await transfer.locator(".transfer-kept p").textContent()).toBe(kept);
  expect(await transfer.locator(".transfer-kept li").allTextContents()).toEqual(["บัญชี"]);
  expect(await transfer.getByRole("button", { name: add }).count()).toBe(1);
});
