import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useDictationKey } from "../../shared/hooks";
import { commands } from "../../shared/ipc/commands";
import { Button } from "../../shared/ui/Button";
import { Logo } from "../shell/Logo";

export const STEP_COUNT = 7;

/** The first step the wizard opens at, or null when no wizard is needed. */
export function firstOnboardingStep(completed: boolean, micGranted: boolean): 1 | 2 | null {
  if (!micGranted) {
    return 1;
  }
  return completed ? null : 2;
}

export interface WizardProps {
  step: number;
  onStep: (step: number) => void;
  onComplete: () => void;
  preview?: boolean;
}

/** The wizard's frame: logo, progress line and the current step; it only moves forward. */
export function Wizard({ step, onStep, onComplete, preview = false }: WizardProps) {
  const { t } = useTranslation();
  const { label: key } = useDictationKey();

  useEffect(() => {
    if (!preview) {
      void commands.trackEvent({ name: "onboarding_step", props: { step, of: STEP_COUNT } }).catch(() => undefined);
    }
  }, [step, preview]);

  const next = () => (step >= STEP_COUNT ? onComplete() : onStep(step + 1));

  return (
    <div className="wizard" data-step={step}>
      <Logo width={140} />
      <div className="wizard-column">
        <p className="wizard-progress">
          {t("onboarding.stepOf", { step, total: STEP_COUNT })}
          {" · "}
          {t(`onboarding.steps.${step}.title`)}
        </p>
        <div className="wizard-step">
          {step === 1 ? <h1 className="wizard-headline">{t("onboarding.mic.headline", { key })}</h1> : null}
          <Button onClick={next}>{step >= STEP_COUNT ? t("onboarding.done.start") : t("onboarding.next")}</Button>
        </div>
      </div>
    </div>
  );
}
