// Puts the walking-pet panel on a page for the page tests, with the garden button of the
// capsule buddy's row above it, the way the Buddy page places them; never shipped.
import { createRoot } from "react-dom/client";
import i18n from "../../../src/shared/i18n";
import { useSettings } from "../../../src/shared/hooks";
import { DEFAULT_LOOK } from "../../../src/shared/mascot/look";
import { GardenEntry } from "../../../src/main/sections/buddy/roam/garden/GardenDialog";
import { RoamPetPanel } from "../../../src/main/sections/buddy/roam/RoamPetPanel";

function Garden() {
  const settings = useSettings();
  return <GardenEntry mascot={settings.getSetting("overlay_mascot") ?? "mic"} look={settings.getSetting("mascot_style") ?? DEFAULT_LOOK} />;
}

(window as unknown as { __mountRoam: (language: string) => Promise<void> }).__mountRoam = async (language) => {
  await i18n.changeLanguage(language);
  const host = document.createElement("div");
  host.id = "roam-host";
  document.body.append(host);
  createRoot(host).render(
    <>
      <Garden />
      <RoamPetPanel />
    </>,
  );
};
