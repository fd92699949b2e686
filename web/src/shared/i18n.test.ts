import { describe, expect, it } from "vitest";
import i18n, { dateLocale, resources } from "./i18n";

type Tree = { [key: string]: string | string[] | Tree };

function leaves(tree: Tree, prefix = ""): Map<string, string[]> {
  const found = new Map<string, string[]>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === "string" || Array.isArray(value)) {
      const text = Array.isArray(value) ? value.join("\n") : value;
      found.set(key, [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]).sort());
    } else {
      for (const [inner, placeholders] of leaves(value, key)) {
        found.set(inner, placeholders);
      }
    }
  }
  return found;
}

describe("catalogues", () => {
  it("hold the same keys with the same placeholders in Thai and English", () => {
    const english = leaves(resources.en.translation as Tree);
    const thai = leaves(resources.th.translation as Tree);
    expect([...thai.keys()].sort()).toEqual([...english.keys()].sort());
    for (const [key, placeholders] of english) {
      expect(thai.get(key), key).toEqual(placeholders);
    }
  });

  it("start in Thai and fall back to English", async () => {
    expect(i18n.language).toBe("th");
    expect(i18n.t("sidebar.home")).toBe("หน้าแรก");
    await i18n.changeLanguage("en");
    expect(i18n.t("sidebar.home")).toBe("Home");
    expect(i18n.t("no.such.key")).toBe("no.such.key");
    await i18n.changeLanguage("th");
  });

  it("formats dates in Thai with Gregorian years, else in British English", () => {
    expect(dateLocale("th")).toBe("th-TH-u-ca-gregory");
    expect(dateLocale("en")).toBe("en-GB");
  });
});

describe("language choice", () => {
  it("matches language tags to the offered catalogues", async () => {
    const { matchLanguage } = await import("./i18n");
    const rows: [string | null, string | null][] = [
      ["th-TH", "th"],
      ["en_US", "en"],
      ["EN", "en"],
      ["EN_us", "en"],
      ["fr-FR", null],
      ["zh-Hant-TW", null],
      ["", null],
      [null, null],
    ];
    for (const [tag, code] of rows) {
      expect(matchLanguage(tag), String(tag)).toBe(code);
    }
    expect(matchLanguage("zh-Hant-TW", ["en", "zh-TW", "zh"])).toBe("zh-TW");
    expect(matchLanguage("zh_HK", ["zh-TW", "zh"])).toBe("zh-TW");
    expect(matchLanguage("zh-Hans-HK", ["zh-TW", "zh"])).toBe("zh");
    expect(matchLanguage("yue", ["zh-TW", "zh"])).toBe("zh-TW");
  });

  it("lists Thai first with its native name and puts catalogues without a record last", async () => {
    const { languages } = await import("./i18n");
    expect(languages().map((l) => `${l.nativeName} (${l.name})`)).toEqual(["ไทย (Thai)", "English (English)"]);
    expect(languages(["xx", "en", "th"]).map((l) => l.code)).toEqual(["th", "en", "xx"]);
  });

  it("chooses plural forms by language, and the bare key when a form is missing", async () => {
    await i18n.changeLanguage("th");
    i18n.addResourceBundle("en", "translation", { probe: { days_one: "{{count}} day", days_other: "{{count}} days", pending: "{{count}} item", pending_other: "{{count}} items" } }, true);
    i18n.addResourceBundle("th", "translation", { probe: { days_one: "{{count}} วัน (one)", days_other: "{{count}} วัน" } }, true);
    expect(i18n.t("probe.days", { count: 1 })).toBe("1 วัน");
    await i18n.changeLanguage("en");
    expect(i18n.t("probe.days", { count: 1 })).toBe("1 day");
    expect(i18n.t("probe.days", { count: 2 })).toBe("2 days");
    expect(i18n.t("probe.pending", { count: 1 })).toBe("1 item");
    expect(i18n.t("probe.pending", { count: 3 })).toBe("3 items");
    await i18n.changeLanguage("th");
    // The banner picks the singular itself, in both languages.
    expect(i18n.t("secureInput.blockedNoCulprit_one", { count: 1 })).toBe("macOS กำลังบล็อกปุ่มลัด 1 ปุ่มชั่วคราว");
  });
});
