import { useTranslation } from "react-i18next";
import { Button } from "../../../shared/ui/Button";
import { SettingRow, SettingsGroup } from "../../../shared/ui/SettingRow";
import type { SectionProps } from "../../shell/sections";

export function DebugPage({ startPreview }: SectionProps) {
  const { t } = useTranslation();
  return (
    <section className="page" data-page="debug">
      <SettingsGroup title={t("settings.debug.title")}>
        <SettingRow
          grouped
          title={t("settings.debug.onboardingPreview.title")}
          description={t("settings.debug.onboardingPreview.description")}
        >
          <Button variant="secondary" size="sm" onClick={startPreview}>
            {t("settings.debug.onboardingPreview.button")}
          </Button>
        </SettingRow>
      </SettingsGroup>
    </section>
  );
}
