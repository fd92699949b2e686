import { AccountPage } from "../sections/account/AccountPage";
import { DebugPage } from "../sections/debug/DebugPage";
import { SettingsPage } from "../sections/general/SettingsPage";
import { HelpPage } from "../sections/help/HelpPage";
import { placeholderPage } from "./PlaceholderPage";
import type { SectionPages } from "./sections";

/** The page of each section; a section's own page replaces its placeholder here. */
export const SECTION_PAGES: SectionPages = {
  home: placeholderPage("home"),
  words: placeholderPage("words"),
  buddy: placeholderPage("buddy"),
  stats: placeholderPage("stats"),
  notes: placeholderPage("notes"),
  debug: DebugPage,
  account: AccountPage,
  general: SettingsPage,
  help: HelpPage,
};
