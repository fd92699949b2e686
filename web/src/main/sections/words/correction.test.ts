import { afterEach, describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import type { Result } from "../../../shared/ipc/commands";
import type { AccountStatus, DictEntry } from "../../../shared/ipc/types";
import { dismissToast, shownToasts } from "../../../shared/ui/toasts";
import { saveCorrection, undoCorrection, type Step } from "./correction";

afterEach(() => {
  for (const shown of shownToasts()) {
    dismissToast(shown.id);
  }
});

const ok: Result<null> = { status: "ok", data: null };
const answer = (result: Result<null> | "reject"): Step => () =>
  result === "reject" ? Promise.reject(new Error("bridge gone")) : Promise.resolve(result);

describe("saveCorrection", () => {
  it.each([
    { name: "both steps stored", save: ok, history: ok, expected: { kind: "saved" } },
    { name: "no history step", save: ok, history: undefined, expected: { kind: "saved" } },
    { name: "the service refuses", save: { status: "error", error: "quota" } as const, history: ok, expected: { kind: "dictionary_failed", error: "quota" } },
    { name: "the save call fails", save: "reject" as const, history: ok, expected: { kind: "dictionary_failed" } },
    { name: "the history step refuses", save: ok, history: { status: "error", error: "x" } as const, expected: { kind: "history_failed" } },
    { name: "the history call fails", save: ok, history: "reject" as const, expected: { kind: "history_failed" } },
  ])("$name", async ({ save, history, expected }) => {
    expect(await saveCorrection(answer(save), history && answer(history))).toEqual(expected);
  });

  it("never changes the history text when the list was not stored", async () => {
    let historyCalls = 0;
    const history: Step = () => {
      historyCalls += 1;
      return Promise.resolve(ok);
    };
    await saveCorrection(answer({ status: "error", error: "quota" }), history);
    await saveCorrection(answer("reject"), history);
    expect(historyCalls).toBe(0);
  });
});

describe("undoCorrection", () => {
  const previous: DictEntry[] = [{ term: "x", heard: [] }];
  const applied: DictEntry[] = [{ term: "x", heard: [] }, { term: "Canva", heard: ["แคนวา"] }];
  const account = (dictionary: DictEntry[]): AccountStatus => ({ online: true, me: { now: "", min_version: "1.0.0", dictionary } });

  it.each([
    { name: "offline", status: { online: false, me: null }, history: undefined, save: ok, saved: false, toast: ["error", "ต่อเน็ตก่อนถึงจะแก้คำของฉันได้"] },
    { name: "never loaded", status: null, history: undefined, save: ok, saved: false, toast: ["error", "ต่อเน็ตก่อนถึงจะแก้คำของฉันได้"] },
    { name: "signed out", status: { online: true, me: null }, history: undefined, save: ok, saved: false, toast: ["error", "เข้าสู่ระบบก่อนถึงจะแก้คำได้"] },
    {
      name: "the list was edited elsewhere",
      status: account([...applied, { term: "new" }]),
      history: undefined,
      save: ok,
      saved: false,
      toast: ["error", "คำของฉันเปลี่ยนไปแล้ว เลยไม่ได้เลิกทำ — แก้เองได้ในคำของฉัน"],
    },
    { name: "the service refuses", status: account(applied), history: undefined, save: { status: "error", error: "x" } as const, saved: true, toast: ["error", "เลิกทำไม่สำเร็จ — ลองอีกครั้ง หรือแก้เองในคำของฉัน"] },
    { name: "the save call fails", status: account(applied), history: undefined, save: "reject" as const, saved: true, toast: ["error", "เลิกทำไม่สำเร็จ — ลองอีกครั้ง หรือแก้เองในคำของฉัน"] },
    { name: "the history text cannot be put back", status: account(applied), history: { status: "error", error: "x" } as const, save: ok, saved: true, toast: ["error", "เอาออกจากคำของฉันแล้ว แต่คืนข้อความในประวัติไม่สำเร็จ"] },
    { name: "the history call fails", status: account(applied), history: "reject" as const, save: ok, saved: true, toast: ["error", "เลิกทำไม่สำเร็จ — ลองอีกครั้ง หรือแก้เองในคำของฉัน"] },
    { name: "undone with the history text", status: account(applied), history: ok, save: ok, saved: true, toast: ["success", "เลิกทำแล้ว — คำของฉันและข้อความกลับเป็นเหมือนเดิม"] },
    { name: "undone without a history step", status: account(applied), history: undefined, save: ok, saved: true, toast: ["success", "เลิกทำแล้ว — คำนี้ไม่อยู่ในคำของฉันแล้ว"] },
  ])("$name", async ({ status, history, save, saved, toast }) => {
    await i18n.changeLanguage("th");
    let refreshes = 0;
    const stored: DictEntry[][] = [];
    await undoCorrection(previous, applied, history && answer(history), {
      refresh: () => {
        refreshes += 1;
        return Promise.resolve();
      },
      status: () => status,
      save: (list) => {
        stored.push(list);
        return answer(save)();
      },
      t: i18n.getFixedT("th"),
    });
    expect(stored).toEqual(saved ? [previous] : []);
    expect(shownToasts().map((shown) => [shown.kind, shown.title])).toEqual([toast]);
    expect(refreshes).toBe(2);
  });
});
