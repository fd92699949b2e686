import { useTranslation } from "react-i18next";
import { useSettings } from "../../../shared/hooks";
import { Button } from "../../../shared/ui/Button";
import { currentPetRoam, usePetStatus } from "../buddy/petStatus";

/** Introduces the walking pet while it is out, until the user has read it once. */
export function RoamCard() {
  const { t } = useTranslation();
  const { settings, updateSetting } = useSettings();
  const status = usePetStatus();
  const roam = currentPetRoam(settings);
  const out = status?.supported === true && status.roaming && status.off === null && status.hidden === null;
  if (!out || !roam.enabled || roam.card_dismissed) {
    return null;
  }
  return (
    <section className="home-card roam-card" aria-label={t("roam.card.title")}>
      <h2 className="home-card-title">{t("roam.card.title")}</h2>
      <p className="home-card-body">{t("roam.card.body")}</p>
      <div className="home-card-actions">
        <Button size="sm" onClick={() => void updateSetting("pet_roam", { ...roam, card_dismissed: true })}>
          {t("roam.card.ok")}
        </Button>
        <Button size="sm" variant="secondary" onClick={() => void updateSetting("pet_roam", { ...roam, enabled: false, card_dismissed: true })}>
          {t("roam.card.off")}
        </Button>
      </div>
    </section>
  );
}
