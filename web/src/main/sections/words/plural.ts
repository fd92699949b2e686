/**
 * The catalogue's form for a count, chosen here rather than by the language's plural rules:
 * Thai has one plural form, but its "1" texts read better without the number.
 */
export function pluralForm(count: number): "one" | "other" {
  return count === 1 ? "one" : "other";
}
