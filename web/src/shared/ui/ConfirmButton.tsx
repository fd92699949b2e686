import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./Button";

const ARMED_MS = 4000;

/** A destructive action: the first click arms it, a second within 4 s runs it. */
export function ConfirmButton({ label, question, action }: { label: string; question: string; action: () => void }) {
  const { t } = useTranslation();
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const click = () => {
    clearTimeout(timer.current);
    if (armed) {
      setArmed(false);
      action();
      return;
    }
    setArmed(true);
    timer.current = setTimeout(() => setArmed(false), ARMED_MS);
  };

  return (
    <Button variant={armed ? "danger" : "danger-ghost"} size="sm" onClick={click} data-armed={armed}>
      {armed ? `${question} ${t("common.confirmAgain")}` : label}
    </Button>
  );
}
