import type { ComponentType } from "react";
import type { AppSettings } from "../../shared/ipc/types";

export type RouteName = "home" | "words" | "buddy" | "stats" | "notes" | "debug" | "account" | "general" | "help";

export type IconName = "house" | "book" | "smile" | "chart" | "notebook" | "flask" | "user" | "cog" | "buoy";

/** What a section's page receives from the shell. */
export interface SectionProps {
  /** Shows the onboarding wizard as a preview (the Debug page's button). */
  startPreview: () => void;
}

export interface SectionRow {
  route: RouteName;
  labelKey: string;
  icon: IconName;
  enabled: (settings: AppSettings | null) => boolean;
  bottom: boolean;
}

const always = () => true;

export const SECTIONS: readonly SectionRow[] = [
  { route: "home", labelKey: "sidebar.home", icon: "house", enabled: always, bottom: false },
  { route: "words", labelKey: "sidebar.words", icon: "book", enabled: always, bottom: false },
  { route: "buddy", labelKey: "sidebar.buddy", icon: "smile", enabled: always, bottom: false },
  { route: "stats", labelKey: "sidebar.stats", icon: "chart", enabled: always, bottom: false },
  { route: "notes", labelKey: "sidebar.notes", icon: "notebook", enabled: always, bottom: false },
  { route: "debug", labelKey: "sidebar.debug", icon: "flask", enabled: (s) => s?.debug_mode === true, bottom: false },
  { route: "account", labelKey: "sidebar.account", icon: "user", enabled: always, bottom: true },
  { route: "general", labelKey: "sidebar.general", icon: "cog", enabled: always, bottom: true },
  { route: "help", labelKey: "sidebar.help", icon: "buoy", enabled: always, bottom: true },
];

const ALIASES: Record<string, RouteName> = { history: "home", about: "help" };

/** A route name or alias to its section; anything else to null. */
export function resolveRoute(name: unknown): RouteName | null {
  if (typeof name !== "string") {
    return null;
  }
  if (SECTIONS.some((row) => row.route === name)) {
    return name as RouteName;
  }
  return Object.hasOwn(ALIASES, name) ? ALIASES[name] : null;
}

export type SectionPages = Record<RouteName, ComponentType<SectionProps>>;
