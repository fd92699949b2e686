import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { EXPRESSION_RULES, KIND_RULES, noticeExpression, noticeKind } from "./notice";

describe("notice texts", () => {
  it.each([
    ["คัดลอกไว้แล้ว — ช่องนี้เป็นช่องรหัสผ่าน จึงไม่วางให้", "secure", null],
    ["ถอดไม่สำเร็จ — เก็บเสียงไว้แล้ว จะลองใหม่ให้", "oops", "oops"],
    ["ไม่ได้ยินเสียง ลองพูดใกล้ไมค์อีกนิด", "huh", "huh"],
    ["ไม่มีเน็ต เก็บเสียงไว้แล้ว จะส่งให้เมื่อออนไลน์", "sleepy", null],
    ["ข้อความพร้อมแล้ว — เปิดประวัติเพื่อคัดลอกได้", "yay", null],
    ["คัดลอกไว้แล้ว — คุณสลับแอป กด ⌘V", "wink", null],
    ["ครบ 10 นาที เกลาส่วนที่พูดไปแล้วให้", "sleepy", null],
    ["สั่งแก้ไม่สำเร็จ", "oops", "oops"],
    ["", "neutral", null],
    ["สวัสดี", "neutral", null],
  ])("%s gives %s and kind %s", (text, expression, kind) => {
    expect(noticeExpression(text)).toBe(expression);
    expect(noticeKind(text)).toBe(kind);
  });

  // The native notices are the other half of this contract: each piece the page matches
  // must occur in a text the native side can send.
  it("finds every matched piece in the native notices", () => {
    const root = resolve(import.meta.dirname, "../../../../src");
    const files: string[] = [];
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (name === "texts.hpp" || name === "notices.hpp") files.push(path);
      }
    };
    walk(root);
    const native = files.map((file) => readFileSync(file, "utf8")).join("\n");
    const pieces = [...EXPRESSION_RULES.flatMap((r) => r.pieces), ...KIND_RULES.flatMap((r) => r.pieces)];
    for (const piece of pieces) expect(native.includes(piece), `no native notice holds "${piece}"`).toBe(true);
    // "begins with": some native notice starts with the piece.
    expect(native).toMatch(/"คัดลอก/);
  });
});
