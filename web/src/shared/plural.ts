// Building a language's plural rules costs more than a lookup: one set per language.
const rules = new Map<string, Intl.PluralRules>();

/**
 * The catalogue's plural form for a count in a language, by the language's own rules:
 * English says "one" for 1; Thai has no singular and always takes "other".
 */
export function pluralForm(language: string, count: number): "one" | "other" {
  let rule = rules.get(language);
  if (rule === undefined) {
    rule = new Intl.PluralRules(language);
    rules.set(language, rule);
  }
  return rule.select(count) === "one" ? "one" : "other";
}
