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
