import { AccountPage } from "../sections/account/AccountPage";
import { BuddyPage } from "../sections/buddy/BuddyPage";
import { DebugPage } from "../sections/debug/DebugPage";
import { SettingsPage } from "../sections/general/SettingsPage";
import { HelpPage } from "../sections/help/HelpPage";
import { HomePage } from "../sections/home/HomePage";
import { NotesPage } from "../sections/notes/NotesPage";
import { InsightsPage } from "../sections/stats/InsightsPage";
import { WordsPage } from "../sections/words/WordsPage";
import type { SectionPages } from "./sections";

/** The page of each section; a section's own page replaces its placeholder here. */
export const SECTION_PAGES: SectionPages = {
  home: HomePage,
  words: WordsPage,
  buddy: BuddyPage,
  stats: InsightsPage,
  notes: NotesPage,
  debug: DebugPage,
  account: AccountPage,
  general: SettingsPage,
  help: HelpPage,
};
