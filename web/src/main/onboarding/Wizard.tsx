import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Logo } from "../shell/Logo";
import { DoneStep, SignUpStep } from "./AccountSteps";
import { BuddyStep, type BuddyChoice } from "./BuddyStep";
import { MicStep } from "./MicStep";
import { AxStep, HowToStep } from "./PermissionSteps";
import { track } from "../../shared/services/usage";
import { STEP_COUNT } from "./shared";
import { TryStep } from "./TryStep";

export { STEP_COUNT } from "./shared";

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
  const [current, setCurrent] = useState(step);
  const [choice, setChoice] = useState<BuddyChoice | null>(null);

  useEffect(() => {
    if (!preview) {
      track({ name: "onboarding_step", props: { step: current, of: STEP_COUNT } });
    }
  }, [current, preview]);

  const next = useCallback(() => {
    if (current >= STEP_COUNT) {
      onComplete();
      return;
    }
    setCurrent(current + 1);
    onStep(current + 1);
  }, [current, onComplete, onStep]);

  const props = { preview, next };
  let content: React.ReactNode;
  switch (current) {
    case 1:
      content = <MicStep {...props} />;
      break;
    case 2:
      content = <BuddyStep {...props} onChoice={setChoice} />;
      break;
    case 3:
      content = <TryStep {...props} choice={choice} />;
      break;
    case 4:
      content = <SignUpStep {...props} />;
      break;
    case 5:
      content = <AxStep {...props} />;
      break;
    case 6:
      content = <HowToStep {...props} />;
      break;
    default:
      content = <DoneStep {...props} />;
  }

  return (
    <div className="wizard" data-step={current}>
      <Logo width={140} />
      <div className="wizard-column">
        <p className="wizard-progress">
          {t("onboarding.stepOf", { step: current, total: STEP_COUNT })}
          {" · "}
          {t(`onboarding.steps.${current}.title`)}
        </p>
        <div className="wizard-step" key={current}>
          {content}
        </div>
      </div>
    </div>
  );
}
