// Puts the walking-pet panel on a page for the page tests, the way the Buddy page places
// it; never shipped.
import { createRoot } from "react-dom/client";
import i18n from "../../../src/shared/i18n";
import { RoamPetPanel } from "../../../src/main/sections/buddy/roam/RoamPetPanel";

(window as unknown as { __mountRoam: (language: string) => Promise<void> }).__mountRoam = async (language) => {
  await i18n.changeLanguage(language);
  const host = document.createElement("div");
  host.id = "roam-host";
  document.body.append(host);
  createRoot(host).render(<RoamPetPanel />);
};
