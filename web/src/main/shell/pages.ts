import { DebugPage } from "../sections/debug/DebugPage";
import { SettingsPage } from "../sections/general/SettingsPage";
import { HomePage } from "../sections/home/HomePage";
import { InsightsPage } from "../sections/stats/InsightsPage";
import { placeholderPage } from "./PlaceholderPage";
import type { SectionPages } from "./sections";

/** The page of each section; a section's own page replaces its placeholder here. */
export const SECTION_PAGES: SectionPages = {
  home: HomePage,
  words: placeholderPage("words"),
  buddy: placeholderPage("buddy"),
  stats: InsightsPage,
  notes: placeholderPage("notes"),
  debug: DebugPage,
  account: placeholderPage("account"),
  general: SettingsPage,
  help: placeholderPage("help"),
};
