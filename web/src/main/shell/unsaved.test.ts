import { afterEach, describe, expect, it } from "vitest";
import i18n from "../../shared/i18n";
import { dismissToast, shownToasts } from "../../shared/ui/toasts";
import { guardedSwitch, unsavedGuard } from "./unsaved";

afterEach(() => {
  unsavedGuard.clear();
  for (const toast of shownToasts()) {
    dismissToast(toast.id);
  }
});

describe("leaving with unsaved edits", () => {
  it("warns in one toast naming My words first, and leaves anyway on its action", async () => {
    await i18n.changeLanguage("th");
    const t = i18n.getFixedT("th");
    const switched: string[] = [];
    unsavedGuard.mark("snippets", true);
    unsavedGuard.mark("dictionary", true);

    guardedSwitch("words", "words", (to) => switched.push(to), t);
    expect(shownToasts()).toHaveLength(0);
    guardedSwitch("words", "home", (to) => switched.push(to), t);
    guardedSwitch("words", "stats", (to) => switched.push(to), t);
    expect(switched).toEqual(["words"]);
    const [warning] = shownToasts();
    expect(shownToasts()).toHaveLength(1);
    expect(warning).toMatchObject({
      id: "unsaved-leave",
      kind: "warning",
      durationMs: 8000,
      title: "ยังไม่ได้บันทึกที่แก้ใน คำของฉัน, คำลัด — บันทึกก่อนออกจากหน้านี้นะ",
    });
    expect(warning.action?.label).toBe("ออกโดยไม่บันทึก");

    warning.action!.onClick();
    expect(switched).toEqual(["words", "stats"]);
    expect(unsavedGuard.dirtyNames()).toEqual([]);
    guardedSwitch("stats", "home", (to) => switched.push(to), t);
    expect(switched).toEqual(["words", "stats", "home"]);
  });

  it("names only the editor that is dirty", () => {
    unsavedGuard.mark("dictionary", true);
    unsavedGuard.mark("snippets", true);
    unsavedGuard.mark("dictionary", false);
    guardedSwitch("words", "home", () => undefined, i18n.getFixedT("en"));
    expect(shownToasts()[0].title).toBe("You have unsaved changes in snippets. Save them before leaving.");
  });
});
