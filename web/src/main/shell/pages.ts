import { AccountPage } from "../sections/account/AccountPage";
import { BuddyPage } from "../sections/buddy/BuddyPage";
import { DebugPage } from "../sections/debug/DebugPage";
import { SettingsPage } from "../sections/general/SettingsPage";
import { HelpPage } from "../sections/help/HelpPage";
import { HomePage } from "../sections/home/HomePage";
import { NotesPage } from "../sections/notes/NotesPage";
import { StatsPage } from "../sections/stats/StatsPage";
import { WordsPage } from "../sections/words/WordsPage";
import type { SectionPages } from "./sections";

/** The page of each section. */
export const SECTION_PAGES: SectionPages = {
  home: HomePage,
  words: WordsPage,
  buddy: BuddyPage,
  stats: StatsPage,
  notes: NotesPage,
  debug: DebugPage,
  account: AccountPage,
  general: SettingsPage,
  help: HelpPage,
};
