import { commands } from "./ipc/commands";
import { storedTheme, storeTheme, THEMES, type ThemeChoice } from "./storage";

/** Forces the light or dark tokens, or lets the system's appearance choose ("system"). */
export function applyTheme(theme: ThemeChoice): void {
  const root = document.documentElement;
  if (theme === "system") {
    root.removeAttribute("data-theme");
  } else {
    root.setAttribute("data-theme", theme);
  }
  storeTheme(theme);
}

function asTheme(value: unknown): ThemeChoice {
  return THEMES.includes(value as ThemeChoice) ? (value as ThemeChoice) : "system";
}

/** The settings record holds the choice; the stored copy only paints the first frame. */
export async function syncTheme(): Promise<void> {
  try {
    const answer = await commands.getAppSettings();
    if (answer.status === "ok") {
      applyTheme(asTheme(answer.data.theme));
    }
  } catch (error) {
    console.error("Failed to sync theme from settings:", error);
  }
}

/** Before the first render of either page. */
export function startTheme(): void {
  applyTheme(storedTheme());
  void syncTheme();
}

export { asTheme };
