// The catalogue lint: both catalogues hold only known keys with their listed
// placeholders, every key the pages ask for exists in Thai and in English, and the texts
// fixed word for word (locales/fixed_texts.json) stay exactly as fixed.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { resources } from "./i18n";

type Tree = { [key: string]: string | string[] | Tree };

const SRC = resolve(import.meta.dirname, "..");
const SECTIONS = [
  "tray", "sidebar", "home", "insights", "help", "onboarding", "settings", "footer", "common", "errors", "appLanguage",
  "theme", "overlay", "secureInput", "accessibility", "account", "pet", "roam", "notes", "ownWindowDictation",
  "recovery", "unsaved",
];

const BREED_IDS = [
  "orange", "siamese", "korat", "khaomanee", "calico", "tuxedo", "black", "silvertabby", "british", "persian", "mainecoon",
  "scottish", "ragdoll", "bengal", "tortie", "thairidgeback", "bangkaew", "shiba", "golden", "labrador", "corgi",
  "pomeranian", "chihuahua", "pug", "frenchie", "beagle", "husky", "poodle", "dachshund", "shihtzu",
];

/** Keys composed at run time, with every value the pages compose them from. */
const FAMILIES: Record<string, string[]> = {
  "sidebar.${}": ["home", "words", "buddy", "stats", "notes", "debug", "account", "general", "help"],
  "onboarding.steps.${}.title": ["1", "2", "3", "4", "5", "6", "7"],
  "unsaved.names.${}": ["dictionary", "snippets"],
  "theme.options.${}": ["system", "light", "dark"],
  "errors.micPermissionDenied.${}": ["macos", "generic"],
  "secureInput.blockedWithCulprit_${}": ["one", "other"],
  "secureInput.blockedNoCulprit_${}": ["one", "other"],
  "settings.${}.label": ["polishOff", "contextAware"],
  "settings.${}.description": ["polishOff", "contextAware"],
  "settings.mascot.options.${}": ["mic", "cat", "ghost", "bot", "classic", "custom"],
  "settings.mascot.preview.${}": ["sleep", "wake", "talk", "think", "done"],
  "settings.mascot.mood.options.${}": ["calm", "normal", "wild"],
  "settings.mascot.mood.hints.${}": ["calm", "normal", "wild"],
  "settings.mascot.book.groups.${}": ["wake", "listen", "hush", "think", "cheer", "notice"],
  "settings.mascot.studio.tabs.${}": ["body", "colors", "accessories", "draw", "name"],
  "settings.mascot.colors.${}": ["pink", "orange", "yellow", "mint", "sky", "purple", "cream", "grey", "choc", "berry", "lime", "navy"],
  "settings.mascot.accessories.${}": ["hat", "crown", "bow", "glasses", "headphones"],
  "settings.mascot.draw.tools.${}": ["pencil", "eraser", "fill", "face"],
  "settings.mascot.draw.swatches.${}": ["o", "b", "s", "h", "c", "a", "1", "2", "3", "4", "5", "6"],
  "settings.dictionary.rowErrors.${}": ["noTerm", "duplicate", "termTooLong", "heardTooMany", "heardLength"],
  "settings.dictionary.errors.${}": [
    "tooMany", "termTooLong", "heardTooMany", "heardLength", "badPair", "wrongInCorrect", "fileTooLarge", "format", "empty",
    "duplicates", "changed", "saveFailed",
  ],
  "settings.snippets.errors.${}": ["tooMany", "trigger", "text", "duplicate", "io"],
  "settings.snippets.transfer.errors.${}": ["fileTooLarge", "format", "empty"],
  "notes.sort.${}": ["edited", "created", "oldest", "title"],
  "settings.dictionary.fixRows_${}": ["one", "other"],
  "settings.snippets.fixRows_${}": ["one", "other"],
  "settings.snippets.transfer.apply_${}": ["one", "other"],
  "settings.snippets.transfer.kept_${}": ["one", "other"],
  "settings.hotkey.errors.${}": ["typingKey", "cancelKey", "systemShortcut", "capsLock", "mouse", "inUse", "generic"],
  "settings.hotkey.warnings.${}": ["shift", "busyModifier", "fkeyNeedsFn", "keyedSecureInput"],
  "settings.hotkey.presets.${}.hint": ["option_right", "command_right", "fn"],
  "settings.general.shortcut.bindings.${}.name": ["transcribe"],
  "settings.general.shortcut.bindings.${}.description": ["transcribe"],
  "settings.dataExport.errors.${}": ["read", "tooLarge", "dictionaryUnavailable", "changed", "busy", "exists", "invalidPath", "write", "unsupported"],
  "roam.activities.${}": ["pet", "feed", "highfive", "dance", "roam"],
  "roam.bubble.${}": ["swap", "notes", "hide", "off"],
  "roam.summonReasons.${}": [
    "loading", "unsupported", "mdm", "locked", "mirror", "display", "fullscreen", "call", "recording", "no_room", "timeout",
    "save_failed", "superseded", "error",
  ],
  "roam.hidden.${}": ["fullscreen", "call", "mirror", "display", "tray"],
  "roam.modes.${}": ["calm", "office", "home", "wild"],
  "roam.characters.${}": ["same", "cat0", "cat1", "cat2", "cat3"],
  "roam.tabs.${}": ["cats", "dogs", "cartoon"],
  "roam.real.${}": BREED_IDS,
  "roam.personality.${}": BREED_IDS,
  "pet.errors.${}": [
    "pet_unavailable", "pet_disabled", "pet_verification_required", "pet_invalid", "pet_limit", "suspended", "pet_network",
    "logged_out", "unauthorized", "pet_account_changed",
  ],
  "pet.success.${}": ["profile", "social", "rotate_code", "request", "respond", "cancel", "remove", "block", "unblock", "wave", "read_wave", "report"],
  "overlay.doneWords_${}": ["one", "other"],
  "home.stats.streakDays_${}": ["one", "other"],
};

function placeholders(key: string, text: string): string[] {
  // The tray's texts are shared with the native menu, which uses single braces.
  const pattern = key.startsWith("tray.") ? /\{(\w+)\}/g : /\{\{(\w+)\}\}/g;
  return [...new Set([...text.matchAll(pattern)].map((match) => match[1]))].sort();
}

function leaves(tree: Tree, prefix = ""): Map<string, string[]> {
  const found = new Map<string, string[]>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === "string" || Array.isArray(value)) {
      found.set(key, placeholders(key, Array.isArray(value) ? value.join("\n") : value));
    } else {
      for (const [inner, names] of leaves(value, key)) {
        found.set(inner, names);
      }
    }
  }
  return found;
}

function knownKeys(): Map<string, string[]> {
  const known = new Map<string, string[]>();
  for (const line of readFileSync(join(SRC, "shared/locales/keys.txt"), "utf8").split("\n")) {
    const match = /^([\w.]+)(?: \{([^}]*)\})?$/.exec(line);
    if (match) {
      known.set(match[1], match[2] ? match[2].split(", ").sort() : []);
    }
  }
  return known;
}

/** The text or list at a key's path; undefined while the catalogue lacks the key. */
function lookup(tree: Tree, key: string): string | string[] | undefined {
  let node: string | string[] | Tree | undefined = tree;
  for (const name of key.split(".")) {
    if (node === undefined || typeof node === "string" || Array.isArray(node)) return undefined;
    node = node[name];
  }
  return typeof node === "string" || Array.isArray(node) ? node : undefined;
}

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      return name === "locales" ? [] : sources(path);
    }
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** Every string literal in the page scripts that has the shape of a catalogue key. */
function usedKeys(): { literal: string[]; composed: string[] } {
  const shape = new RegExp(`["\`]((?:${SECTIONS.join("|")})\\.(?:[\\w.]|\\$\\{[^}]*\\})+)["\`]`, "g");
  const literal = new Set<string>();
  const composed = new Set<string>();
  for (const file of sources(SRC)) {
    for (const match of readFileSync(file, "utf8").matchAll(shape)) {
      if (match[1].includes("${")) {
        composed.add(match[1].replace(/\$\{[^}]*\}/g, "${}"));
      } else {
        literal.add(match[1]);
      }
    }
  }
  return { literal: [...literal].sort(), composed: [...composed].sort() };
}

describe("catalogue lint", () => {
  const english = leaves(resources.en.translation as unknown as Tree);
  const thai = leaves(resources.th.translation as unknown as Tree);
  const known = knownKeys();

  it("knows the whole key list", () => {
    expect(known.size).toBe(1203);
    expect(known.get("secureInput.blockedWithCulprit_other")).toEqual(["count", "name"]);
    expect(known.get("tray.statsSaved")).toEqual(["time", "words"]);
  });

  it("holds only listed keys, each with exactly its listed placeholders, in both languages", () => {
    for (const [language, catalogue] of [["en", english], ["th", thai]] as const) {
      for (const [key, names] of catalogue) {
        expect(known.has(key), `${language}: ${key} is not a catalogue key`).toBe(true);
        expect(names, `${language}: ${key}`).toEqual(known.get(key));
      }
    }
    expect([...thai.keys()].sort()).toEqual([...english.keys()].sort());
  });

  it("keeps every fixed text byte for byte, in each language it is fixed for", () => {
    const fixed = JSON.parse(readFileSync(join(SRC, "shared/locales/fixed_texts.json"), "utf8")) as Record<
      string,
      { en?: string | string[]; th?: string | string[] }
    >;
    expect(Object.keys(fixed).length).toBeGreaterThan(500);
    const catalogues = { en: resources.en.translation, th: resources.th.translation } as unknown as Record<"en" | "th", Tree>;
    for (const [key, texts] of Object.entries(fixed)) {
      expect(known.has(key), `${key} is not a catalogue key`).toBe(true);
      for (const language of ["en", "th"] as const) {
        const text = texts[language];
        const held = lookup(catalogues[language], key);
        // A key the pages do not show yet is checked once its text is written.
        if (text === undefined || held === undefined) continue;
        expect(held, `${language}: ${key}`).toEqual(text);
      }
    }
  });

  it("has every key the pages use in Thai and in English", () => {
    const { literal, composed } = usedKeys();
    expect(literal.length).toBeGreaterThan(50);
    for (const family of composed) {
      expect(FAMILIES[family], `composed key ${family} needs its values listed here`).toBeDefined();
    }
    const expanded = Object.entries(FAMILIES).flatMap(([family, values]) => values.map((value) => family.replace("${}", value)));
    for (const key of [...literal, ...expanded]) {
      expect(english.has(key), `English lacks ${key}`).toBe(true);
      expect(thai.has(key), `Thai lacks ${key}`).toBe(true);
    }
  });
});
