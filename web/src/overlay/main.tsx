import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../assets/shared.css";
import "../../assets/overlay.css";
import { startLanguage } from "../shared/i18n";
import { startPageRest } from "../shared/rest";
import { applyTheme, asTheme, startTheme } from "../shared/theme";
import { plainEvents } from "../shared/ipc/events";
import { Overlay } from "./Overlay";

startPageRest();
startLanguage();
startTheme();
// Only the capsule follows theme changes made in the main window; the main page applied its own.
async function followTheme(): Promise<void> {
  try {
    await plainEvents.themeChanged.listen((event) => applyTheme(asTheme(event.payload)));
  } catch {
    // The capsule keeps the theme it started with.
  }
}
void followTheme();

// The capsule's cards are as wide as the window allows: the style sheet reads the window's
// size from here, since WebKitGTK zooms viewport units inside the capsule's zoom once more.
function followWindowSize(): void {
  const root = document.documentElement.style;
  const write = () => {
    root.setProperty("--ov-win-w", `${window.innerWidth}px`);
    root.setProperty("--ov-win-h", `${window.innerHeight}px`);
  };
  write();
  window.addEventListener("resize", write);
}
followWindowSize();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Overlay />
  </StrictMode>,
);
