import { useTranslation } from "react-i18next";

/** The drawn System Settings list with the three steps, shared by the gate and the wizard. */
export function AccessibilityGuide({ button }: { button: string }) {
  const { t } = useTranslation();
  return (
    <div className="ax-guide">
      <div className="ax-guide-window" role="img" aria-label={t("onboarding.axGuide.alt")}>
        <div className="ax-guide-titlebar" aria-hidden="true">
          <span className="ax-guide-dots">
            <i data-dot="red" />
            <i data-dot="amber" />
            <i data-dot="green" />
          </span>
          <span className="ax-guide-path">
            <span>{t("onboarding.axGuide.path")}</span>
            <span className="ax-guide-path-alt">{t("onboarding.axGuide.pathAlt")}</span>
          </span>
        </div>
        <ul className="ax-guide-list" aria-hidden="true">
          <li className="ax-guide-row">
            <i className="ax-guide-square" />
            <i className="ax-guide-bar" />
            <i className="ax-guide-switch" />
          </li>
          <li className="ax-guide-row" data-highlight="true">
            <i className="ax-guide-square" data-app="true" />
            <b className="ax-guide-name">mirn</b>
            <span className="ax-guide-switch" data-animated="true">
              <i className="ax-guide-ring" />
              <i className="ax-guide-knob" />
            </span>
          </li>
        </ul>
        <div className="ax-guide-buttons" aria-hidden="true">
          {/* eslint-disable-next-line react/jsx-no-literals -- a picture of the list's buttons, hidden from readers */}
          {"+   −"}
        </div>
      </div>
      <ol className="ax-guide-steps">
        <li>{t("onboarding.axGuide.steps.1", { button })}</li>
        <li>{t("onboarding.axGuide.steps.2", { button })}</li>
        <li>{t("onboarding.axGuide.steps.3", { button })}</li>
      </ol>
      <p className="ax-guide-foot">
        {t("onboarding.axGuide.notListed")}
        {" · "}
        {t("onboarding.axGuide.stuck", { button })}
      </p>
    </div>
  );
}
